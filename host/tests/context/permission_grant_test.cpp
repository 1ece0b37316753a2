/*
 * Checks the default permission grant: its 94 built-in command ids counted per module, the window
 * label it is bound to, and its local-origin rule. It then checks check_builtin_command against a
 * table of allowed and refused calls, and the id shape that is_builtin_command_id accepts.
 */
#include "lib/context/permission_grant.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace glimmerleaf {
namespace {

TEST(PermissionGrantTest, HoldsNinetyFourCommandsByModule) {
  PermissionGrant grant = default_permission_grant();
  std::map<std::string, int> per_module;
  for (const std::string& id : grant.command_ids) {
    ASSERT_TRUE(is_builtin_command_id(id)) << id;
    // Ids have the form plugin:window|show. substr(7, ...) skips the seven characters of "plugin:"
    // and stops before '|', giving "window".
    per_module[id.substr(7, id.find('|') - 7)]++;
  }
  EXPECT_EQ(grant.command_ids.size(), 94u);
  // The per-module counts add up to 94 (7+4+5+22+8+1+11+4+32), so adding a command changes both
  // the module count and the total.
  EXPECT_EQ(per_module, (std::map<std::string, int>{{"app", 7},
                                                     {"event", 4},
                                                     {"image", 5},
                                                     {"menu", 22},
                                                     {"path", 8},
                                                     {"resources", 1},
                                                     {"tray", 11},
                                                     {"webview", 4},
                                                     {"window", 32}}));
  EXPECT_EQ(grant.window_label, "main");
  EXPECT_TRUE(grant.local_origin_only);
}

// One call to check: the command id, the label of the calling window, whether the call comes from
// the local origin, and the expected outcome.
struct GrantCase {
  const char* command_id;
  const char* window_label;
  bool local_origin;
  bool allowed;
};

class GrantCheckTest : public testing::TestWithParam<GrantCase> {};

TEST_P(GrantCheckTest, AllowsOnlyGrantedCommandsOfMainFromTheLocalOrigin) {
  const GrantCase& c = GetParam();
  Status outcome = check_builtin_command(default_permission_grant(), c.command_id, c.window_label,
                                         c.local_origin);
  EXPECT_EQ(outcome.ok(), c.allowed);
  if (!c.allowed) {
    // Every refusal must carry exactly this text, whichever condition failed.
    EXPECT_EQ(outcome.error(), std::string("Command ") + c.command_id + " not allowed by ACL");
  }
}

// The rows cover granted commands from several modules, near misses that are not granted
// (toggle_maximize beside the granted internal_toggle_maximize, set_size, app_hide), another
// plugin, a module name in the wrong case, and two rows that differ from an otherwise identical
// call only in the window label or the origin.
INSTANTIATE_TEST_SUITE_P(
    Cases, GrantCheckTest,
    testing::Values(GrantCase{"plugin:window|start_dragging", "main", true, true},
                    GrantCase{"plugin:window|internal_toggle_maximize", "main", true, true},
                    GrantCase{"plugin:window|close", "main", true, true},
                    GrantCase{"plugin:window|destroy", "main", true, true},
                    GrantCase{"plugin:event|listen", "main", true, true},
                    GrantCase{"plugin:app|version", "main", true, true},
                    GrantCase{"plugin:window|set_size", "main", true, false},
                    GrantCase{"plugin:window|set_position", "main", true, false},
                    GrantCase{"plugin:window|set_always_on_top", "main", true, false},
                    GrantCase{"plugin:window|toggle_maximize", "main", true, false},
                    GrantCase{"plugin:global-shortcut|register", "main", true, false},
                    GrantCase{"plugin:global-shortcut|unregister_all", "main", true, false},
                    GrantCase{"plugin:app|app_hide", "main", true, false},
                    GrantCase{"plugin:Window|show", "main", true, false},
                    GrantCase{"plugin:window|show", "other", true, false},
                    GrantCase{"plugin:window|show", "main", false, false}));

TEST(PermissionGrantTest, RecognisesBuiltinIds) {
  EXPECT_TRUE(is_builtin_command_id("plugin:window|show"));
  // Rejected ids include a plain command name, ids with no '|', an empty module, an empty command,
  // and a bare "plugin".
  for (const char* own : {"quit_app", "plugin:window", "plugin:|show", "plugin:window|", "plugin"}) {
    EXPECT_FALSE(is_builtin_command_id(own)) << own;
  }
}

}  // namespace
}  // namespace glimmerleaf
