/*
 * Checks that resolve_app_data_folder builds its folder from XDG_DATA_HOME and HOME, running one
 * parameterised test over a table of cases. Each case sets or clears both variables through
 * ScopedEnv, whose destructor puts back the earlier values, so no case leaks into the next.
 */
#include "lib/app_data_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace glimmerleaf {
namespace {

// Sets or clears one environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string, since the pointer getenv returns need not survive the
    // setenv below.
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct FolderCase {
  const char* xdg_data_home;
  const char* home;
  const char* expected;  // nullptr: resolution fails
};

class AppDataFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(AppDataFolderTest, ResolvesFromEnvironment) {
  const FolderCase& c = GetParam();
  ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
  ScopedEnv home("HOME", c.home);
  auto folder = resolve_app_data_folder();
  if (c.expected) {
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(folder.value(), std::filesystem::path(c.expected));
  } else {
    EXPECT_FALSE(folder.ok());
  }
}

// In these cases XDG_DATA_HOME counts only when set, non-empty and absolute: unset, empty and
// relative/dir all fall back to HOME/.local/share, and with both unset resolution fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppDataFolderTest,
    testing::Values(FolderCase{"/data", "/home/u", "/data/local.glimmerleaf"},
                    FolderCase{nullptr, "/home/u", "/home/u/.local/share/local.glimmerleaf"},
                    FolderCase{"", "/home/u", "/home/u/.local/share/local.glimmerleaf"},
                    FolderCase{"relative/dir", "/home/u", "/home/u/.local/share/local.glimmerleaf"},
                    FolderCase{nullptr, nullptr, nullptr}));

}  // namespace
}  // namespace glimmerleaf
