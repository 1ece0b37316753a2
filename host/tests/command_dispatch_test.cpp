/*
 * Tests command dispatch: dispatch_command routes a call through the program's own table, and
 * dispatch runs a table that a test builds from main_command and task_command entries. Calls come
 * from an AnswerLog, which keeps each answer under the order its call was made, so the fixture's
 * counter must step once per call. The fake application's shell records windows, emitted events,
 * exit codes and the data folder, so tests can check a command's effects as well as its answer.
 */
#include "lib/command_dispatch.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <future>
#include <latch>
#include <thread>

#include "fake_shell.h"

namespace glimmerleaf {
namespace {

using testing::AnswerLog;

class DispatchTest : public ::testing::Test, protected testing::FakeApplication {
 protected:
  AnswerLog log;

  // Dispatches through the program's table; answers the call's index in the log.
  std::size_t send(std::string name, std::string args = "{}") {
    auto call = log.call(std::move(name), std::move(args));
    // A false result means no entry matched and the call stays unanswered, left to the shell.
    handled = dispatch_command(app, call);
    // Steps next_index whether or not a command matched, so indexes stay in step with the log's
    // calls.
    return next_index++;
  }
  shell::Answer answer_of(std::size_t index) {
    // Reads without waiting, which fits calls answered on the calling thread; a missing answer
    // fails the test and yields a default Answer so later checks still run.
    auto answer = log.answer(index);
    EXPECT_TRUE(answer.has_value()) << "call " << index << " was not answered";
    return answer.value_or(shell::Answer{});
  }

  bool handled = false;
  std::size_t next_index = 0;
};

TEST_F(DispatchTest, WindowCommandsAnswerNullEvenWithoutMainWindow) {
  for (const char* name : {"show_reader", "hide_to_background", "toggle_boss_mode"}) {
    // Unknown keys in the arguments are ignored; with no main window the command still answers
    // null and emits nothing.
    auto index = send(name, R"({"app":1,"state":2,"extra":[true]})");
    EXPECT_TRUE(handled) << name;
    shell::Answer answer = answer_of(index);
    EXPECT_FALSE(answer.is_error) << name;
    EXPECT_EQ(answer.body, "null") << name;
  }
  EXPECT_TRUE(shell.emitted.empty());
}

TEST_F(DispatchTest, ShowAndHideReachTheWindowAndSendTheEvent) {
  // The fake window records each request made on it, in order.
  auto& window = shell.add_window("main");
  send("hide_to_background");
  send("show_reader");
  // Hiding asks only for hide; showing asks for show, then set_focus; each command emits one
  // event.
  EXPECT_EQ(window.requests, (std::vector<std::string>{"hide", "show", "set_focus"}));
  EXPECT_EQ(shell.emitted.size(), 2u);
}

TEST_F(DispatchTest, QuitAppRequestsExitZero) {
  auto index = send("quit_app");
  EXPECT_EQ(answer_of(index).body, "null");
  EXPECT_EQ(shell.exit_codes(), std::vector<int>{0});
}

TEST_F(DispatchTest, NamesMatchExactlyOrAreLeftToTheShell) {
  // Matching is exact: a change of case, a surrounding space, a dropped underscore, an empty name
  // and a plugin-style name all miss.
  for (const char* name : {"Quit_app", "quit_app ", "quitapp", " quit_app", "", "plugin:app|name"}) {
    auto index = send(name);
    EXPECT_FALSE(handled) << name;
    EXPECT_FALSE(log.answer(index).has_value()) << name;
  }
  EXPECT_TRUE(shell.exit_codes().empty());
  EXPECT_EQ(command_not_found_text("Quit_app"), "Command Quit_app not found");
}

TEST_F(DispatchTest, MemoryCommandsReadTheirArgumentsAndUseTheShellFolder) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "dispatch-memory";
  std::filesystem::remove_all(folder);
  // Memory commands use the shell's data folder, here a fresh temporary one, so no real reader
  // memory is touched.
  shell.data_folder = folder / "local.glimmerleaf";

  // A wrong argument type is refused before the body runs, so no memory file is written.
  shell::Answer refused = answer_of(send("remove_reader_memory", R"({"fileKey":5})"));
  EXPECT_TRUE(refused.is_error);
  EXPECT_EQ(refused.body,
            "invalid args `fileKey` for command `remove_reader_memory`: invalid type: integer `5`, "
            "expected a string");
  EXPECT_FALSE(std::filesystem::exists(shell.data_folder / "reader-memory.json"));

  shell::Answer missing = answer_of(send("save_reader_memory", "{}"));
  EXPECT_EQ(missing.body,
            "invalid args `memory` for command `save_reader_memory`: command save_reader_memory "
            "missing required key memory");

  // With no memory file yet, listing gives an empty array and loading gives null.
  EXPECT_EQ(answer_of(send("list_reader_memories")).body, "[]");
  EXPECT_EQ(answer_of(send("load_reader_memory")).body, "null");
  EXPECT_EQ(answer_of(send("clear_reader_memories")).body, "null");
  std::filesystem::remove_all(folder);
}

// A table of its own, to test the frame apart from the program's bodies.
class FrameTest : public DispatchTest {
 protected:
  std::vector<std::string> bodies_run;
  std::array<CommandEntry, 3> table{
      main_command("remove_reader_memory", string_argument("fileKey"),
                   [this](Application&, const std::string& key) -> CommandResult {
                     bodies_run.push_back(key);
                     // An Error result becomes an error answer whose body is its text as is, not
                     // encoded as JSON.
                     if (key == "fail") return Error{"未找到这本书的记忆"};
                     return json_string(key);
                   }),
      main_command("set_boss_shortcut", string_argument("shortcut"),
                   [](Application&, const std::string& s) -> CommandResult { return json_string(s); }),
      main_command("answer_nothing", [](Application&) -> CommandResult { return json_null(); }),
  };

  shell::Answer run(std::string name, std::string args) {
    auto call = log.call(std::move(name), std::move(args));
    EXPECT_TRUE(dispatch(table, app, call));
    return answer_of(next_index++);
  }
};

TEST_F(FrameTest, ArgumentRefusalsCarryTheFrameTexts) {
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  };
  // A key differing only in case counts as missing, as does the key when the arguments are an
  // array; a number or null is a wrong type.
  for (const Case& c : {
           Case{"set_boss_shortcut", "{}",
                "invalid args `shortcut` for command `set_boss_shortcut`: command set_boss_shortcut "
                "missing required key shortcut"},
           Case{"remove_reader_memory", R"({"fileKey":-1})",
                "invalid args `fileKey` for command `remove_reader_memory`: invalid type: integer "
                "`-1`, expected a string"},
           Case{"remove_reader_memory", R"({"filekey":"a.txt"})",
                "invalid args `fileKey` for command `remove_reader_memory`: command "
                "remove_reader_memory missing required key fileKey"},
           Case{"remove_reader_memory", R"({"fileKey":null})",
                "invalid args `fileKey` for command `remove_reader_memory`: invalid type: null, "
                "expected a string"},
           Case{"remove_reader_memory", "[\"a.txt\"]",
                "invalid args `fileKey` for command `remove_reader_memory`: command "
                "remove_reader_memory missing required key fileKey"},
       }) {
    shell::Answer answer = run(c.command, c.args);
    EXPECT_TRUE(answer.is_error) << c.args;
    EXPECT_EQ(answer.body, c.error) << c.args;
  }
  EXPECT_TRUE(bodies_run.empty()) << "a refused argument must not run the body";
}

TEST_F(FrameTest, BodiesAnswerCompactJsonOrTheirTextUnchanged) {
  // The extra app key is ignored, and the string comes back re-encoded as compact JSON, escaped
  // quotes included.
  shell::Answer ok = run("remove_reader_memory", R"({"fileKey":"书 \"一\".txt:12:34","app":0})");
  EXPECT_FALSE(ok.is_error);
  EXPECT_EQ(ok.body, R"("书 \"一\".txt:12:34")");
  shell::Answer failed = run("remove_reader_memory", R"({"fileKey":"fail"})");
  EXPECT_TRUE(failed.is_error);
  EXPECT_EQ(failed.body, "未找到这本书的记忆");
  // A command without an argument never parses its text, so even text that is not JSON is
  // accepted.
  EXPECT_EQ(run("answer_nothing", "not json at all").body, "null");
  // A repeated key keeps its last value.
  EXPECT_EQ(run("set_boss_shortcut", R"({"shortcut":"A","shortcut":"Alt+B"})").body, R"("Alt+B")");
}

TEST_F(DispatchTest, TaskCommandsAnswerLaterWhileTheMainThreadServes) {
  // The latch keeps the task body waiting until the quick call has been dispatched and its answer
  // checked.
  std::latch release(1);
  std::promise<std::thread::id> task_thread;
  std::array<CommandEntry, 2> table{
      task_command("ai_http_post", string_argument("request"),
                   [&](const std::string& request) -> CommandResult {
                     task_thread.set_value(std::this_thread::get_id());
                     release.wait();
                     return json_string("reply to " + request);
                   }),
      main_command("show_reader", [](Application&) -> CommandResult { return json_null(); }),
  };
  auto slow = log.call("ai_http_post", R"({"request":"summary"})");
  ASSERT_TRUE(dispatch(table, app, slow));
  auto quick = log.call("show_reader", "{}");
  ASSERT_TRUE(dispatch(table, app, quick));

  EXPECT_EQ(log.answered_order(), std::vector<std::size_t>{1}) << "the quick call must not wait";
  EXPECT_TRUE(task_thread.get_future().get() != std::this_thread::get_id());
  release.count_down();
  // wait_for blocks until call 0 has an answer, which comes only after the latch is released.
  ASSERT_TRUE(log.wait_for(0));
  EXPECT_EQ(log.answer(0)->body, R"("reply to summary")");
  EXPECT_EQ(log.answered_order(), (std::vector<std::size_t>{1, 0}));
}

TEST_F(DispatchTest, TaskCommandsReadTheirArgumentInTheTask) {
  std::array<CommandEntry, 1> table{task_command(
      "ai_http_post", string_argument("request"),
      [](const std::string&) -> CommandResult { return json_null(); })};
  // The missing key is found inside the task, so the refusal too arrives later and must be waited
  // for.
  auto call = log.call("ai_http_post", "{}");
  ASSERT_TRUE(dispatch(table, app, call));
  ASSERT_TRUE(log.wait_for(0));
  EXPECT_EQ(log.answer(0)->body,
            "invalid args `request` for command `ai_http_post`: command ai_http_post missing "
            "required key request");
}

}  // namespace
}  // namespace glimmerleaf
