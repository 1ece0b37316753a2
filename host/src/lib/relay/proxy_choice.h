#pragma once
// Which proxy a request takes: none for this machine's own addresses, else the
// environment's proxy variables decide first, then the desktop's own proxy settings.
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

// The address names this machine: localhost, or an IP address in 127.0.0.0/8 or ::1, however written.
bool is_loopback_address(std::string_view url);

// Direct for a loopback address, or what the environment's variables name for `url`, whose
// scheme is in lower case. Nullopt: the desktop's settings decide.
std::optional<ProxyChoice> proxy_before_desktop(std::string_view url, const EnvironmentVariable& environment);

// The first of the desktop's answers.
ProxyChoice desktop_proxy(const std::vector<std::string>& answers);

// Both in turn: the desktop's settings are asked only when nothing before them decides.
ProxyChoice choose_proxy(std::string_view url, const EnvironmentVariable& environment,
                         const shell::ProxyLookup& system_proxies);

}  // namespace glimmerleaf
