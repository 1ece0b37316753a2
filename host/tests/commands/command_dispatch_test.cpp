/*
 * Tests the dispatch frame on each path a command runs on: main_command bodies answer at once,
 * task_command and later_task_command bodies answer later from a task, and memory_command bodies
 * run on one worker of their own. answer_of waits on the AnswerLog, so late answers are checked
 * the same way as immediate ones. Fixtures derived from DispatchTest bring their own tables to
 * check argument refusals, exceptions from bodies, a shortcut facility that breaks down, and the
 * order and one-at-a-time running of memory commands.
 */
#include "lib/commands/command_dispatch.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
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
    handled = dispatch_command(app, call);
    // Steps next_index whether or not the call matched, keeping indexes in step with the log.
    return next_index++;
  }
  // Waits for the answer: commands off the main thread answer later.
  shell::Answer answer_of(std::size_t index) {
    // If no answer comes, the test fails and a default Answer is returned so the checks that
    // follow still run.
    EXPECT_TRUE(log.wait_for(index)) << "call " << index << " was not answered";
    auto answer = log.answer(index);
    return answer.value_or(shell::Answer{});
  }

  bool handled = false;
  std::size_t next_index = 0;
};

TEST_F(DispatchTest, WindowCommandsAnswerNullEvenWithoutMainWindow) {
  for (const char* name : {"show_reader", "hide_to_background", "toggle_boss_mode"}) {
    // Unknown keys are ignored; without a main window the command answers null and emits nothing.
    auto index = send(name, R"({"app":1,"state":2,"extra":[true]})");
    EXPECT_TRUE(handled) << name;
    shell::Answer answer = answer_of(index);
    EXPECT_FALSE(answer.is_error) << name;
    EXPECT_EQ(answer.body, "null") << name;
  }
  EXPECT_TRUE(shell.emitted.empty());
}

TEST_F(DispatchTest, ShowAndHideReachTheWindowAndSendTheEvent) {
  auto& window = shell.add_window("main");
  send("hide_to_background");
  send("show_reader");
  // Hiding first reads the window's outer position and size, then hides; showing asks for show and
  // then set_focus. Each command emits one event.
  EXPECT_EQ(window.requests, (std::vector<std::string>{"outer_position", "outer_size", "hide", "show", "set_focus"}));
  EXPECT_EQ(shell.emitted.size(), 2u);
}

TEST_F(DispatchTest, QuitAppRequestsExitZero) {
  auto index = send("quit_app");
  EXPECT_EQ(answer_of(index).body, "null");
  EXPECT_EQ(shell.exit_codes(), std::vector<int>{0});
}

TEST_F(DispatchTest, NamesMatchExactlyOrAreLeftToTheShell) {
  // Only an exact, case-sensitive name matches; the rest stay unanswered and quit_app never runs.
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
  // Memory commands resolve their folder from the shell's data folder, here a fresh temporary one.
  shell.data_folder = folder / "local.glimmerleaf";

  shell::Answer refused = answer_of(send("remove_reader_memory", R"({"fileKey":5})"));
  EXPECT_TRUE(refused.is_error);
  EXPECT_EQ(refused.body,
            "invalid args `fileKey` for command `remove_reader_memory`: invalid type: integer `5`, "
            "expected a string");
  // The refusal comes before the body, so no memory file is written.
  EXPECT_FALSE(std::filesystem::exists(shell.data_folder / "reader-memory.json"));

  // The refusal names the missing key twice: in its prefix and in its reason.
  shell::Answer missing = answer_of(send("save_reader_memory", "{}"));
  EXPECT_EQ(missing.body,
            "invalid args `memory` for command `save_reader_memory`: command save_reader_memory "
            "missing required key memory");

  // With nothing stored, listing gives an empty array, and loading and clearing give null.
  EXPECT_EQ(answer_of(send("list_reader_memories")).body, "[]");
  EXPECT_EQ(answer_of(send("load_reader_memory")).body, "null");
  EXPECT_EQ(answer_of(send("clear_reader_memories")).body, "null");
  std::filesystem::remove_all(folder);
}

// A table of its own, to test the frame apart from the program's bodies.
class FrameTest : public DispatchTest {
 protected:
  std::vector<std::string> bodies_run;
  // Each entry pairs a name with a body; string_argument names the one key whose string the body
  // receives.
  std::array<CommandEntry, 3> table{
      main_command("remove_reader_memory", string_argument("fileKey"),
                   [this](Application&, const std::string& key) -> CommandResult {
                     bodies_run.push_back(key);
                     // An Error result answers its text as is, not encoded as JSON.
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
           // Arguments the page could not write as text: the reason says what is wrong, and
           // where it stands in a text the page never sees tells it nothing.
           Case{"set_boss_shortcut", R"({"shortcut":"Ctrl+\ud800"})",
                "invalid args `shortcut` for command `set_boss_shortcut`: lone leading surrogate "
                "in hex escape"},
           Case{"remove_reader_memory", R"({"fileKey":"\ud83d\u0041.txt"})",
                "invalid args `fileKey` for command `remove_reader_memory`: lone leading surrogate "
                "in hex escape"},
           Case{"remove_reader_memory", R"({"fileKey":"\udc00.txt"})",
                "invalid args `fileKey` for command `remove_reader_memory`: lone trailing "
                "surrogate in hex escape"},
           Case{"remove_reader_memory", R"({"fileKey":tru})",
                "invalid args `fileKey` for command `remove_reader_memory`: expected ident"},
       }) {
    shell::Answer answer = run(c.command, c.args);
    EXPECT_TRUE(answer.is_error) << c.args;
    EXPECT_EQ(answer.body, c.error) << c.args;
  }
  EXPECT_TRUE(bodies_run.empty()) << "a refused argument must not run the body";
}

TEST_F(FrameTest, BodiesAnswerCompactJsonOrTheirTextUnchanged) {
  // The extra app key is ignored; the answer re-encodes the string as compact JSON with its quotes
  // still escaped.
  shell::Answer ok = run("remove_reader_memory", R"({"fileKey":"书 \"一\".txt:12:34","app":0})");
  EXPECT_FALSE(ok.is_error);
  EXPECT_EQ(ok.body, R"("书 \"一\".txt:12:34")");
  shell::Answer failed = run("remove_reader_memory", R"({"fileKey":"fail"})");
  EXPECT_TRUE(failed.is_error);
  EXPECT_EQ(failed.body, "未找到这本书的记忆");
  // A command with no argument never parses its text, so text that is not JSON still runs the
  // body.
  EXPECT_EQ(run("answer_nothing", "not json at all").body, "null");
  // A repeated key keeps its last value.
  EXPECT_EQ(run("set_boss_shortcut", R"({"shortcut":"A","shortcut":"Alt+B"})").body, R"("Alt+B")");
}

TEST_F(DispatchTest, TaskCommandsAnswerLaterWhileTheMainThreadServes) {
  // The latch holds the task body until the quick call has been answered and checked.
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
  // dispatch returns true for a task command before its body finishes.
  ASSERT_TRUE(dispatch(table, app, slow));
  auto quick = log.call("show_reader", "{}");
  ASSERT_TRUE(dispatch(table, app, quick));

  EXPECT_EQ(log.answered_order(), std::vector<std::size_t>{1}) << "the quick call must not wait";
  // get blocks until the body has started, and the id it yields shows the body is off this thread.
  EXPECT_TRUE(task_thread.get_future().get() != std::this_thread::get_id());
  release.count_down();
  ASSERT_TRUE(log.wait_for(0));
  EXPECT_EQ(log.answer(0)->body, R"("reply to summary")");
  EXPECT_EQ(log.answered_order(), (std::vector<std::size_t>{1, 0}));
}

TEST_F(DispatchTest, TaskCommandsReadTheirArgumentInTheTask) {
  std::array<CommandEntry, 1> table{task_command(
      "ai_http_post", string_argument("request"),
      [](const std::string&) -> CommandResult { return json_null(); })};
  // An empty object lacks request; the refusal is seen only after waiting, as it is sent from the
  // task.
  auto call = log.call("ai_http_post", "{}");
  ASSERT_TRUE(dispatch(table, app, call));
  ASSERT_TRUE(log.wait_for(0));
  EXPECT_EQ(log.answer(0)->body,
            "invalid args `request` for command `ai_http_post`: command ai_http_post missing "
            "required key request");
}

// Bodies that break down by an exception on every path a command runs on; each path goes
// on serving the next call.
class ThrowingBodyTest : public DispatchTest {
 protected:
  // Throws according to how: a standard exception carrying a text, std::bad_alloc, or an int that
  // is no exception class at all; any other value is served as a JSON string.
  static CommandResult served_or_thrown(const std::string& how) {
    if (how == "runtime") throw std::runtime_error("磁盘读到一半坏了");
    if (how == "memory") throw std::bad_alloc();
    if (how == "untyped") throw 42;
    return json_string("served " + how);
  }

  // One entry per path, all running the same served_or_thrown so every path is tested alike.
  std::array<CommandEntry, 4> table{
      main_command("on_main", string_argument("how"),
                   [](Application&, const std::string& how) { return served_or_thrown(how); }),
      task_command("as_task", string_argument("how"), [](const std::string& how) { return served_or_thrown(how); }),
      later_task_command("as_later_task", string_argument("how"),
                         [](const std::shared_ptr<HttpTransfers>&, const std::string& how,
                            CommandCompletion complete) {
                           // Answers through complete first and throws afterwards; the test
                           // expects the earlier answer to stand.
                           if (how == "after completing") {
                             complete(json_string("completed"));
                             throw std::runtime_error("too late to count");
                           }
                           // If served_or_thrown throws, complete is never called, and the answer
                           // the test expects must come from the frame.
                           complete(served_or_thrown(how));
                         }),
      memory_command("on_memory_worker", string_argument("how"),
                     [](const AppDataFolderResolver&, const std::string& how) { return served_or_thrown(how); }),
  };

  shell::Answer run(const std::string& command, const std::string& how) {
    auto call = log.call(command, R"({"how":")" + how + R"("})");
    EXPECT_TRUE(dispatch(table, app, call));
    return answer_of(next_index++);
  }
};

TEST_F(ThrowingBodyTest, AnExceptionAnswersItsTextAndThePathServesTheNextCall) {
  struct Case {
    const char* how;
    const char* error;
  };
  // A standard exception answers its what() text and a thrown int answers kCommandAborted; right
  // after each, the same path must serve an ordinary call.
  for (const char* command : {"on_main", "as_task", "as_later_task", "on_memory_worker"}) {
    for (const Case& c : {Case{"runtime", "磁盘读到一半坏了"}, Case{"memory", "std::bad_alloc"},
                          Case{"untyped", kCommandAborted}}) {
      shell::Answer thrown = run(command, c.how);
      EXPECT_TRUE(thrown.is_error) << command << " " << c.how;
      EXPECT_EQ(thrown.body, c.error) << command << " " << c.how;
      shell::Answer next = run(command, "next");
      EXPECT_FALSE(next.is_error) << command << " after " << c.how;
      EXPECT_EQ(next.body, R"("served next")") << command << " after " << c.how;
    }
  }
}

TEST_F(ThrowingBodyTest, ALaterTaskThatThrowsAfterCompletingKeepsItsAnswer) {
  shell::Answer answer = run("as_later_task", "after completing");
  EXPECT_FALSE(answer.is_error);
  EXPECT_EQ(answer.body, R"("completed")");
  // The throw after completing leaves the path serving later calls.
  EXPECT_EQ(run("as_later_task", "next").body, R"("served next")");
}

TEST_F(DispatchTest, AFacilityThatThrowsLeavesTheBossKeyPoisonedAndTheProgramServing) {
  // A working facility lets the shortcut through and answers it back.
  EXPECT_EQ(answer_of(send("set_boss_shortcut", R"({"shortcut":"CommandOrControl+Alt+R"})")).body,
            R"("CommandOrControl+Alt+R")");
  // Makes the fake shortcut facility throw; its text becomes the error answer.
  shell.shortcuts.throws = true;
  shell::Answer thrown = answer_of(send("set_boss_shortcut", R"({"shortcut":"CommandOrControl+Alt+H"})"));
  EXPECT_TRUE(thrown.is_error);
  EXPECT_EQ(thrown.body, "the facility broke down");
  shell.shortcuts.throws = false;
  // Once the facility has thrown, later sets are refused with the boss-key lock text even after it
  // works again, for the new shortcut and the old one alike.
  for (const char* shortcut : {"CommandOrControl+Alt+H", "CommandOrControl+Alt+R"}) {
    shell::Answer refused = answer_of(send("set_boss_shortcut", std::string(R"({"shortcut":")") + shortcut + "\"}"));
    EXPECT_TRUE(refused.is_error) << shortcut;
    EXPECT_EQ(refused.body, "老板键状态锁定失败") << shortcut;
  }
  // Commands that do not touch the boss key still answer.
  EXPECT_EQ(answer_of(send("show_reader")).body, "null");
}

// A slow fake store behind the memory commands: every body notes which call it is, on
// which thread, how many bodies run at once, and which data folder it was given.
class MemoryWorkerTest : public DispatchTest {
 protected:
  // Keeps the first memory body blocked so every later memory call must queue behind it.
  std::latch first_body_may_end{1};
  // Keeps the relay task in flight until all memory calls are answered.
  std::latch relay_may_end{1};
  std::mutex lock;
  std::vector<std::string> bodies_run;
  std::set<std::thread::id> body_threads;
  std::vector<std::string> folders_seen;
  // running counts bodies under way; most_running keeps its peak, which stays 1 only if no two
  // bodies overlap.
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};

  CommandResult slow_body(const AppDataFolderResolver& folder, const std::string& key) {
    int now = ++running;
    most_running = std::max(most_running.load(), now);
    if (key == "first") first_body_may_end.wait();
    // The short sleep widens the window in which a second body could overlap this one.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
      std::lock_guard guard(lock);
      bodies_run.push_back(key);
      body_threads.insert(std::this_thread::get_id());
      // Calling the resolver shows which data folder reached the body; value() expects it to
      // succeed.
      folders_seen.push_back(folder().value().string());
    }
    --running;
    return json_string(key);
  }

  // Mixes memory commands with a main command and a relay task, to show memory calls neither block
  // the other paths nor wait on them.
  std::array<CommandEntry, 4> table{
      memory_command("remove_reader_memory", string_argument("fileKey"),
                     [this](const AppDataFolderResolver& folder, const std::string& key) {
                       return slow_body(folder, key);
                     }),
      memory_command("list_reader_memories",
                     [this](const AppDataFolderResolver& folder) { return slow_body(folder, "list"); }),
      main_command("show_reader", [](Application&) -> CommandResult { return json_null(); }),
      task_command("ai_http_post", string_argument("request"),
                   [this](const std::string&) -> CommandResult {
                     relay_may_end.wait();
                     return json_null();
                   }),
  };

  std::size_t send_to_table(std::string name, std::string args = "{}") {
    auto call = log.call(std::move(name), std::move(args));
    EXPECT_TRUE(dispatch(table, app, call));
    return next_index++;
  }
};

TEST_F(MemoryWorkerTest, MemoryCommandsRunOneAtATimeInOrderOffTheMainThreadWhileItServes) {
  // Every memory body should see this folder through its resolver.
  shell.data_folder = "/data/local.glimmerleaf";
  // Sent first and held, so any memory call that waited on it would stall.
  const std::size_t relay = send_to_table("ai_http_post", R"({"request":"r"})");
  std::vector<std::size_t> memory_calls;
  memory_calls.push_back(send_to_table("remove_reader_memory", R"({"fileKey":"first"})"));
  memory_calls.push_back(send_to_table("list_reader_memories"));
  memory_calls.push_back(send_to_table("remove_reader_memory", R"({"fileKey":5})"));  // refused on the worker
  for (const char* key : {"a", "b", "c"}) {
    memory_calls.push_back(send_to_table("remove_reader_memory", std::string(R"({"fileKey":")") + key + R"("})"));
  }
  const std::size_t show = send_to_table("show_reader");
  // At this point every memory call is queued behind the blocked first body.
  EXPECT_EQ(log.answered_order(), std::vector<std::size_t>{show}) << "the main thread answers at once";

  // Lets the first body finish; the queued memory calls then run one by one.
  first_body_may_end.count_down();
  for (std::size_t index : memory_calls) answer_of(index);
  EXPECT_FALSE(log.answer(relay).has_value()) << "a relay call in flight holds up no memory command";
  // Releasing the relay last puts its answer after every memory answer.
  relay_may_end.count_down();
  answer_of(relay);

  std::vector<std::size_t> answered = log.answered_order();
  std::vector<std::size_t> expected{show};
  expected.insert(expected.end(), memory_calls.begin(), memory_calls.end());
  expected.push_back(relay);
  EXPECT_EQ(answered, expected) << "memory answers come in the order the calls were sent";
  // The refused call runs no body, so five bodies run, in the order sent.
  EXPECT_EQ(bodies_run, (std::vector<std::string>{"first", "list", "a", "b", "c"}));
  EXPECT_EQ(answer_of(memory_calls[2]).body,
            "invalid args `fileKey` for command `remove_reader_memory`: invalid type: integer `5`, "
            "expected a string");
  EXPECT_EQ(most_running.load(), 1) << "never two memory commands at once";
  ASSERT_EQ(body_threads.size(), 1u) << "one worker of their own";
  EXPECT_NE(*body_threads.begin(), std::this_thread::get_id());
  // All five bodies saw the folder set on the shell.
  EXPECT_EQ(folders_seen, std::vector<std::string>(5, "/data/local.glimmerleaf"));
}

}  // namespace
}  // namespace glimmerleaf
