#include "lib/relay/proxy_choice.h"

#include <algorithm>
#include <cstdlib>

#include "lib/relay/whatwg_url.h"

namespace glimmerleaf {

namespace {

constexpr std::string_view kDirect = "direct://";

bool names_something(const EnvironmentVariable& environment, const char* name) {
  std::optional<std::string> value = environment(name);
  return value && !value->empty();
}

// libcurl takes "http_proxy" but, unlike most clients, not "HTTP_PROXY"; users who set
// only the upper-case form still expect it to be used. Under CGI that name carries the
// "Proxy" header of someone else's request, so there it is ignored, as other clients do.
std::optional<std::string> upper_case_http_proxy(std::string_view url, const EnvironmentVariable& environment) {
  if (!url.starts_with("http://") || environment("REQUEST_METHOD")) return std::nullopt;
  if (names_something(environment, "http_proxy") || !names_something(environment, "HTTP_PROXY")) return std::nullopt;
  return environment("HTTP_PROXY");
}

// The variables libcurl itself reads for the address's scheme.
bool environment_names_proxy(std::string_view url, const EnvironmentVariable& environment) {
  bool named = url.starts_with("http://") ? names_something(environment, "http_proxy")
                                          : names_something(environment, "https_proxy") ||
                                                names_something(environment, "HTTPS_PROXY");
  return named || names_something(environment, "all_proxy") || names_something(environment, "ALL_PROXY");
}

// `url` is written out as the URL Standard does, so its scheme is in lower case.
std::optional<ProxyChoice> environment_proxy(std::string_view url, const EnvironmentVariable& environment) {
  if (auto upper = upper_case_http_proxy(url, environment)) return ProxyChoice{ProxyChoice::Kind::proxy, *upper};
  if (environment_names_proxy(url, environment)) return ProxyChoice{ProxyChoice::Kind::environment, {}};
  return std::nullopt;
}

}  // namespace

std::optional<std::string> process_environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return value;
}

bool is_loopback_address(std::string_view url) {
  std::optional<std::string> host = http_url_host(url);
  if (!host) return false;
  // The Standard takes a host whose last label is a number for an IPv4 address.
  bool ipv4 = std::ranges::all_of(*host, [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
  return *host == "localhost" || *host == "[::1]" || (ipv4 && host->starts_with("127."));
}

// No proxy can reach this machine's own services: a local model service stays reachable
// whatever proxy the environment or the desktop names without exempting loopback.
std::optional<ProxyChoice> proxy_before_desktop(std::string_view url, const EnvironmentVariable& environment) {
  if (is_loopback_address(url)) return ProxyChoice{ProxyChoice::Kind::direct, {}};
  return environment_proxy(url, environment);
}

ProxyChoice desktop_proxy(const std::vector<std::string>& answers) {
  if (answers.empty() || answers.front() == kDirect) return {ProxyChoice::Kind::direct, {}};
  return {ProxyChoice::Kind::proxy, answers.front()};
}

ProxyChoice choose_proxy(std::string_view url, const EnvironmentVariable& environment,
                         const shell::ProxyLookup& system_proxies) {
  if (auto chosen = proxy_before_desktop(url, environment)) return *chosen;
  if (!system_proxies) return {ProxyChoice::Kind::direct, {}};
  return desktop_proxy(system_proxies(std::string(url)));
}

}  // namespace glimmerleaf
