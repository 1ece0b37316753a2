/*
 * Tests route_page_call, which dispatches a page's command by its name. Built-in
 * "plugin:<name>|<command>" commands are checked against a grant and then act on the calling
 * window, the shell or the EventListeners. Any other name goes to the program's own handler. The
 * fixture holds a fake shell with one window labelled "main". Its call helper logs a call, routes
 * it with a handler that records every name it sees but answers only "show_reader", and returns
 * the logged answer. A call from a non-local document is refused before it reaches either side.
 */
#include <gtest/gtest.h>

#include "fake_shell.h"
#include "shell/builtin_commands.h"

namespace glimmerleaf::shell {
namespace {

using glimmerleaf::testing::AnswerLog;
using glimmerleaf::testing::FakeShell;

class PageCallRoutingTest : public ::testing::Test {
 protected:
  FakeShell shell;
  glimmerleaf::testing::FakeWindow& window = shell.add_window("main");
  AppContext context = build_app_context({});
  EventListeners listeners;
  BuiltinContext builtin{shell, window, listeners, context};
  std::vector<std::string> program_calls;
  AnswerLog log;
  std::size_t next_index = 0;

  // Arguments default to an empty JSON object and the caller to a local document.
  Answer call(std::string name, std::string args = "{}", bool local = true) {
    auto c = log.call(std::move(name), std::move(args));
    // The handler returns false for names it does not take; the router then answers "Command
    // <name> not found".
    route_page_call(builtin, local, [this](Shell&, CommandCall& own) {
      program_calls.push_back(own.name());
      if (own.name() != "show_reader") return false;
      own.answer(Answer::value("null"));
      return true;
    }, c);
    // next_index advances once per call, so each call reads its own answer; a call nobody answered
    // comes back as the error body "<unanswered>".
    return log.answer(next_index++).value_or(Answer{true, "<unanswered>"});
  }
};

TEST_F(PageCallRoutingTest, RefusedBuiltinsDoNoWork) {
  for (const char* id : {"plugin:window|set_size", "plugin:window|set_position",
                         "plugin:window|set_always_on_top", "plugin:global-shortcut|register",
                         "plugin:global-shortcut|is_registered"}) {
    // The arguments name the calling window, so a refusal cannot be put down to bad input.
    Answer answer = call(id, R"({"label":"main","width":1})");
    EXPECT_TRUE(answer.is_error);
    EXPECT_EQ(answer.body, std::string("Command ") + id + " not allowed by ACL");
  }
  // A refused command reaches neither the window nor the program's handler.
  EXPECT_TRUE(window.requests.empty());
  EXPECT_TRUE(program_calls.empty());
}

TEST_F(PageCallRoutingTest, GrantedWindowServicesActOnTheCallingWindow) {
  for (const char* command : {"start_dragging", "internal_toggle_maximize", "hide", "show",
                              "set_focus", "close", "destroy"}) {
    Answer answer = call(std::string("plugin:window|") + command);
    EXPECT_FALSE(answer.is_error) << command << ": " << answer.body;
    EXPECT_EQ(answer.body, "null");
  }
  // internal_toggle_maximize reaches the window as toggle_maximize; every other command keeps its
  // name.
  EXPECT_EQ(window.requests, (std::vector<std::string>{"start_dragging", "toggle_maximize", "hide",
                                                       "show", "set_focus", "close", "destroy"}));
  EXPECT_EQ(call("plugin:window|is_visible").body, "true");
  EXPECT_EQ(call("plugin:window|outer_size").body, R"({"height":520,"width":820})");
  // Once the window fails, its failure text comes back as the error body unchanged.
  window.failure = "window gone";
  Answer failed = call("plugin:window|start_dragging");
  EXPECT_TRUE(failed.is_error);
  EXPECT_EQ(failed.body, "window gone");
}

TEST_F(PageCallRoutingTest, AppCommandsAnswerTheIdentity) {
  EXPECT_EQ(call("plugin:app|name").body, R"("Glimmerleaf")");
  EXPECT_EQ(call("plugin:app|version").body, R"("0.1.0")");
  EXPECT_EQ(call("plugin:app|identifier").body, R"("local.glimmerleaf")");
}

TEST_F(PageCallRoutingTest, ListenRecordsTheIdUntilUnlisten) {
  // listen answers with the handler number it was given, which is then the id that unlisten takes
  // as eventId.
  EXPECT_EQ(call("plugin:event|listen", R"({"event":"reader-window-visibility","handler":7})").body,
            "7");
  EXPECT_EQ(listeners.listeners("main", "reader-window-visibility"), std::vector<ListenerId>{7});
  EXPECT_EQ(call("plugin:event|unlisten", R"({"event":"reader-window-visibility","eventId":7})").body,
            "null");
  EXPECT_TRUE(listeners.listeners("main", "reader-window-visibility").empty());

  // A handler that is not a number is refused with an error naming the argument and the command.
  Answer refused = call("plugin:event|listen", R"({"event":"x","handler":"seven"})");
  EXPECT_TRUE(refused.is_error);
  EXPECT_EQ(refused.body,
            "invalid args `handler` for command `plugin:event|listen`: invalid type: string "
            "\"seven\", expected a listener id");
}

TEST_F(PageCallRoutingTest, EmitGoesThroughTheShell) {
  EXPECT_EQ(call("plugin:event|emit", R"({"event":"ping","payload":{"b":[1,2]}})").body, "null");
  ASSERT_EQ(shell.emitted.size(), 1u);
  EXPECT_EQ(shell.emitted[0].name, "ping");
  EXPECT_EQ(shell.emitted[0].payload_json, R"({"b":[1,2]})");
}

TEST_F(PageCallRoutingTest, OwnCommandsSkipTheGrantAndUnknownNamesAreNotFound) {
  EXPECT_EQ(call("show_reader").body, "null");
  Answer unknown = call("show_reader2");
  EXPECT_TRUE(unknown.is_error);
  EXPECT_EQ(unknown.body, "Command show_reader2 not found");
  // Not of the built-in form, so not a grant matter: the program does not know it.
  EXPECT_EQ(call("plugin:window").body, "Command plugin:window not found");
  EXPECT_EQ(program_calls, (std::vector<std::string>{"show_reader", "show_reader2", "plugin:window"}));
}

TEST_F(PageCallRoutingTest, ForeignDocumentsReachNothing) {
  // With local false, even the program's own command and a harmless app command are refused, and
  // the handler is never called.
  EXPECT_EQ(call("show_reader", "{}", false).body, "Command show_reader not allowed by ACL");
  EXPECT_EQ(call("plugin:app|name", "{}", false).body, "Command plugin:app|name not allowed by ACL");
  EXPECT_TRUE(program_calls.empty());
}

TEST(EventListenersTest, ForgettingAWindowDropsOnlyItsListeners) {
  EventListeners listeners;
  listeners.listen("main", "a", 1);
  listeners.listen("main", "a", 2);
  listeners.listen("other", "a", 3);
  listeners.listen("main", kCloseRequestedEvent, 4);
  // Drops every event the window listened to, kCloseRequestedEvent included, while listener 3 on
  // "other" remains.
  listeners.forget_window("main");
  EXPECT_TRUE(listeners.listeners("main", "a").empty());
  EXPECT_TRUE(listeners.listeners("main", kCloseRequestedEvent).empty());
  EXPECT_EQ(listeners.listeners("other", "a"), std::vector<ListenerId>{3});
}

}  // namespace
}  // namespace glimmerleaf::shell
