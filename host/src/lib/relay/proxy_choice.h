#pragma once
// Which proxy a request takes: the environment's proxy variables decide first, then the
// desktop's own proxy settings.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace glimmerleaf {

struct ProxyChoice {
  enum class Kind {
    environment,  // a variable names a proxy, and libcurl reads it (and NO_PROXY) itself
    direct,
    proxy,        // through `proxy`; NO_PROXY still exempts hosts from it
  };
  Kind kind = Kind::direct;
  std::string proxy;

  friend bool operator==(const ProxyChoice&, const ProxyChoice&) = default;
};

// A variable's value, or nullopt when it is unset.
using EnvironmentVariable = std::function<std::optional<std::string>(const char* name)>;

std::optional<std::string> process_environment_variable(const char* name);

// `url` is written out as the URL Standard does, so its scheme is in lower case.
// Nullopt: no variable names a proxy for the address, and the desktop's settings decide.
std::optional<ProxyChoice> environment_proxy(std::string_view url, const EnvironmentVariable& environment);

// The first of the desktop's answers.
ProxyChoice desktop_proxy(const std::vector<std::string>& answers);

// Both in turn: the desktop's settings are asked only when the environment leaves it open.
ProxyChoice choose_proxy(std::string_view url, const EnvironmentVariable& environment,
                         const shell::ProxyLookup& system_proxies);

}  // namespace glimmerleaf
