/*
 * Tests resolve_app_data_folder against settings of XDG_DATA_HOME and HOME, and
 * create_private_folder on new, existing, user-made and blocked paths. ScopedEnv changes one
 * variable for a single case and then restores its earlier value or absence, so cases do not leak
 * into one another. An absolute XDG_DATA_HOME is used as it stands. An empty or relative one falls
 * back to HOME/.local/share, and with neither variable set, resolution fails.
 */
#include "lib/shared/app_data_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "temp_folder.h"

namespace glimmerleaf {
namespace {

// Sets or clears one environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied before it is changed, since the pointer getenv returns may not survive
  // setenv; a null value unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // A variable that was unset at construction is unset again rather than left empty.
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object; here it is always a string
  // literal.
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

// Cases three and four show that an empty or relative XDG_DATA_HOME is treated like an unset one.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppDataFolderTest,
    testing::Values(FolderCase{"/data", "/home/u", "/data/local.glimmerleaf"},
                    FolderCase{nullptr, "/home/u", "/home/u/.local/share/local.glimmerleaf"},
                    FolderCase{"", "/home/u", "/home/u/.local/share/local.glimmerleaf"},
                    FolderCase{"relative/dir", "/home/u", "/home/u/.local/share/local.glimmerleaf"},
                    FolderCase{nullptr, nullptr, nullptr}));

namespace fs = std::filesystem;

// Each missing parent, here "share", is made with mode 0700 too, and a second call on a folder
// that now exists still succeeds.
TEST(PrivateFolderTest, MakesTheFolderAndEveryMissingParentForTheUserAlone) {
  TempFolder temp;
  const fs::path folder = temp.path() / "share" / "local.glimmerleaf";
  ASSERT_TRUE(create_private_folder(folder).ok());
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder.parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(create_private_folder(folder).ok()) << "an existing folder is fine";
}

// The user's 0755 folder keeps its mode both as a parent and when named directly; only the folder
// made here gets owner_all.
TEST(PrivateFolderTest, LeavesAFolderTheUserMadeAsItIs) {
  TempFolder temp;
  const fs::path mine = temp.path() / "share";
  fs::create_directory(mine);
  fs::permissions(mine, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const fs::perms chosen = fs::status(mine).permissions();
  ASSERT_TRUE(create_private_folder(mine / "local.glimmerleaf").ok());
  ASSERT_TRUE(create_private_folder(mine).ok());
  EXPECT_EQ(fs::status(mine).permissions(), chosen);
  EXPECT_EQ(fs::status(mine / "local.glimmerleaf").permissions(), fs::perms::owner_all);
}

// The error text is the same whether the path itself is a file or a file stands where a parent
// should be.
TEST(PrivateFolderTest, AFileInTheWayIsNotADirectory) {
  TempFolder temp;
  std::ofstream(temp.path() / "file") << "x";
  EXPECT_EQ(create_private_folder(temp.path() / "file").error(), "Not a directory");
  EXPECT_EQ(create_private_folder(temp.path() / "file" / "sub").error(), "Not a directory");
}

}  // namespace
}  // namespace glimmerleaf
