#include "lib/relay/proxy_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fake_shell.h"

namespace glimmerleaf {
namespace {

using Kind = ProxyChoice::Kind;

struct Case {
  const char* name;
  std::string url;
  std::map<std::string, std::string> environment;
  std::vector<std::string> desktop_answers;  // for `url`
  ProxyChoice choice;
  bool desktop_asked;
};

TEST(ProxyChoiceTest, LoopbackDirectThenTheEnvironmentThenTheDesktopsFirstAnswer) {
  const std::string http = "http://service.test/v1";
  const std::string https = "https://service.test/v1";
  const std::vector<std::string> desktop = {"http://desk:8080", "direct://"};
  for (const Case& c : {
           Case{"lower-case http_proxy", http, {{"http_proxy", "http://env:1"}}, desktop, {Kind::environment, {}}, false},
           Case{"upper-case HTTP_PROXY, which libcurl ignores", http, {{"HTTP_PROXY", "http://env:2"}}, desktop,
                {Kind::proxy, "http://env:2"}, false},
           Case{"HTTP_PROXY under CGI", http, {{"HTTP_PROXY", "http://env:2"}, {"REQUEST_METHOD", "GET"}}, desktop,
                {Kind::proxy, "http://desk:8080"}, true},
           Case{"http_proxy does not cover https", https, {{"http_proxy", "http://env:1"}}, desktop,
                {Kind::proxy, "http://desk:8080"}, true},
           Case{"HTTPS_PROXY", https, {{"HTTPS_PROXY", "http://env:3"}}, desktop, {Kind::environment, {}}, false},
           Case{"https_proxy", https, {{"https_proxy", "http://env:3"}}, desktop, {Kind::environment, {}}, false},
           Case{"ALL_PROXY", http, {{"ALL_PROXY", "socks5://env:4"}}, desktop, {Kind::environment, {}}, false},
           Case{"all_proxy", https, {{"all_proxy", "socks5://env:4"}}, desktop, {Kind::environment, {}}, false},
           Case{"an empty variable names nothing", http, {{"http_proxy", ""}, {"ALL_PROXY", ""}}, desktop,
                {Kind::proxy, "http://desk:8080"}, true},
           Case{"NO_PROXY alone names no proxy", http, {{"NO_PROXY", "*"}}, desktop, {Kind::proxy, "http://desk:8080"},
                true},
           Case{"the desktop says direct first", http, {}, {"direct://", "http://desk:8080"}, {Kind::direct, {}}, true},
           Case{"the desktop has no answer", https, {}, {}, {Kind::direct, {}}, true},
           Case{"a loopback address under http_proxy", "http://127.0.0.1:11434/api/generate",
                {{"http_proxy", "http://env:1"}}, {"http://desk:8080"}, {Kind::direct, {}}, false},
           Case{"a loopback address under HTTP_PROXY", "http://localhost:11434/api/generate",
                {{"HTTP_PROXY", "http://env:2"}}, {"http://desk:8080"}, {Kind::direct, {}}, false},
           Case{"a loopback address under ALL_PROXY", "https://[::1]/v1", {{"ALL_PROXY", "socks5://env:4"}},
                {"http://desk:8080"}, {Kind::direct, {}}, false},
           Case{"a loopback address under the desktop's proxy", "http://127.0.0.1:11434/api/generate", {},
                {"http://desk:8080"}, {Kind::direct, {}}, false},
       }) {
    testing::FakeShell shell;
    (*shell.system_proxy_answers)[c.url] = c.desktop_answers;
    std::vector<std::string> asked;
    shell::ProxyLookup desktop_lookup = shell.system_proxies();
    shell::ProxyLookup recording = [&](const std::string& url) {
      asked.push_back(url);
      return desktop_lookup(url);
    };
    EnvironmentVariable environment = [&](const char* name) -> std::optional<std::string> {
      auto found = c.environment.find(name);
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(choose_proxy(c.url, environment, recording), c.choice) << c.name;
    EXPECT_EQ(asked, c.desktop_asked ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.name;
  }
}

TEST(ProxyChoiceTest, LoopbackIsLocalhostAndTheLoopbackNetworksHoweverWritten) {
  struct Address {
    const char* url;
    bool loopback;
  };
  for (const Address& a : {
           Address{"http://127.0.0.1:11434/api/generate", true},
           Address{"http://127.255.255.254/", true},
           Address{"http://127.1/", true},
           Address{"http://0x7f000001/", true},
           Address{"http://user:p%40ss@127.0.0.1/", true},
           Address{"http://localhost/", true},
           Address{"https://LOCALHOST:8443/v1", true},
           Address{"http://[::1]:11434/", true},
           Address{"https://[0:0:0:0:0:0:0:1]/", true},
           Address{"http://128.0.0.1/", false},
           Address{"http://126.255.255.255/", false},
           Address{"http://127.example/", false},
           Address{"http://localhost.example/", false},
           Address{"http://[::2]/", false},
           Address{"http://service.test/", false},
           Address{"http://", false},
       }) {
    EXPECT_EQ(is_loopback_address(a.url), a.loopback) << a.url;
  }
}

TEST(ProxyChoiceTest, WithoutADesktopLookupTheRequestGoesDirect) {
  EnvironmentVariable none = [](const char*) { return std::nullopt; };
  EXPECT_EQ(choose_proxy("http://service.test/", none, {}), (ProxyChoice{Kind::direct, {}}));
}

}  // namespace
}  // namespace glimmerleaf
