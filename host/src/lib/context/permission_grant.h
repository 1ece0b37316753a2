#pragma once
// Which of the window shell's built-in commands the page may call. A built-in command
// travels as "plugin:{module}|{command}"; the program's own commands have no such
// prefix and are not governed by the grant.
#include <set>
#include <string>
#include <string_view>

#include "lib/shared/result.h"

namespace glimmerleaf {

struct PermissionGrant {
  std::string window_label;          // the one window whose pages may call them
  bool local_origin_only = true;     // only documents served by the shell itself
  std::set<std::string, std::less<>> command_ids;
};

// The fixed grant of this program: 94 commands for window `main`.
PermissionGrant default_permission_grant();

bool is_builtin_command_id(std::string_view name);

// Allowed, or refused with "Command {} not allowed by ACL" before any work is done.
Status check_builtin_command(const PermissionGrant& grant, std::string_view command_id,
                             std::string_view window_label, bool from_local_origin);

}  // namespace glimmerleaf
