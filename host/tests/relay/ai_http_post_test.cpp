/*
 * Tests the relay's HTTP POST path (ai_http_post_task, HttpTransfers, RelayTransfers and the
 * ai_http_post command) against local services run by a Node.js script, which first prints one
 * JSON line of ports and a certificate. RelayTest starts that script once for the whole suite and
 * gives each test transfers that resolve service.test and other.test to loopback. Its post turns
 * the callback-based task into a blocking call with a 20 s limit. RelayProxyTest unsets every
 * proxy variable before each test and asks the proxy service what it forwarded,
 * RelayDesktopProxyTest adds the fake shell's desktop proxy answers, and RelayCommandTest goes
 * through the command table.
 */
#include "lib/relay/ai_http_post.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_shell.h"
#include "lib/commands/command_dispatch.h"
#include "lib/json/json.h"
#include "lib/relay/whatwg_url.h"
#include "node_script.h"

namespace glimmerleaf {
namespace {

// The test services of relay_test_server.mjs, shared by every test of this file.
struct TestServices {
  // The child lives exactly as long as this object; destroying it sends SIGTERM and waits, so
  // TearDownTestSuite ends the services.
  testing::NodeScript script{GLIMMERLEAF_RELAY_TEST_DIR "/relay_test_server.mjs"};
  json::Value ready;

  // Blocks until the script prints its first line; every port is read from that line, so the
  // script must print it only once all its services listen.
  TestServices() {
    auto parsed = json::parse(script.read_line());
    // On a line that does not parse, ready stays an empty value, every port() is 0, and the
    // assertion in SetUpTestSuite fails.
    if (parsed.ok()) ready = parsed.value();
  }
  int port(std::string_view name) const {
    const json::Value* value = ready.find(name);
    // The port must be held as an unsigned 64-bit number, since std::get throws for any other
    // alternative; a missing name gives 0.
    return value ? static_cast<int>(std::get<std::uint64_t>(value->variant())) : 0;
  }
  std::string certificate() const { return *ready.find("cert")->as_string(); }
  std::string url(std::string_view path, std::string_view service = "http") const {
    return "http://127.0.0.1:" + std::to_string(port(service)) + std::string(path);
  }
  // The plain service under a name that is no loopback name, so proxies apply to it.
  std::string named_url(std::string_view path) const {
    return "http://service.test:" + std::to_string(port("http")) + std::string(path);
  }
  std::vector<std::string> resolved_hosts() const {
    return {"service.test:" + std::to_string(port("http")) + ":127.0.0.1",
            "other.test:" + std::to_string(port("other")) + ":127.0.0.1"};
  }
};

// A port on which nothing listens: bound once, then released.
int closed_port() {
  // The address is zeroed, so its port is 0 and bind lets the system choose a free loopback port,
  // which getsockname then reads back.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // Once the socket is closed, nothing listens on that port, so a connection to it is refused
  // unless some other process takes the port in the meantime.
  close(fd);
  return ntohs(address.sin_port);
}

class RelayTest : public ::testing::Test {
 protected:
  // A single TestServices serves every test in the suite; a failed start aborts only this setup,
  // and the message explains the failures that follow.
  static void SetUpTestSuite() {
    services = new TestServices();
    ASSERT_TRUE(services->script.started() && services->port("http") > 0) << "the test services did not start";
  }
  static void TearDownTestSuite() {
    delete services;
    services = nullptr;
  }

  // The promise lives in a shared_ptr held by the callback. If the 20 s wait runs out and this
  // frame returns, a late reply still sets a live promise instead of one already destroyed.
  static Result<std::string> post(HttpTransfers& transfers, const AiHttpRequest& request) {
    auto promise = std::make_shared<std::promise<Result<std::string>>>();
    auto answer = promise->get_future();
    ai_http_post_task(transfers, request, [promise](Result<std::string> reply) { promise->set_value(std::move(reply)); });
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return Error{"no answer in 20 s"};
    return answer.get();
  }
  // Uses the fixture's transfers: pinned host names, no extra certificate and no desktop lookup.
  Result<std::string> post(const AiHttpRequest& request) { return post(transfers, request); }

  // Both outcomes become one string, with errors prefixed by "error: ", so a single EXPECT_EQ can
  // check either case.
  static std::string text_of(const Result<std::string>& reply) { return reply.ok() ? reply.value() : "error: " + reply.error(); }

  // What the echo service saw of a request, or null when the reply was something else.
  json::Value echoed(const AiHttpRequest& request) {
    // A failed transfer counts against the test, but it still returns an empty value; later find
    // calls on that value then give null.
    Result<std::string> reply = post(request);
    if (!reply.ok()) {
      ADD_FAILURE() << reply.error();
      return {};
    }
    auto parsed = json::parse(reply.value());
    return parsed.ok() ? parsed.value() : json::Value();
  }
  // Gives nullopt when the echo has no headers object or the header is missing or not a string, so
  // comparing with nullopt checks that a header is absent.
  static std::optional<std::string> header(const json::Value& echo, std::string_view name) {
    const json::Value* headers = echo.find("headers");
    const json::Value* value = headers ? headers->find(name) : nullptr;
    if (!value || !value->as_string()) return std::nullopt;
    return *value->as_string();
  }

  static TestServices* services;
  // The initialiser reads services, so it relies on SetUpTestSuite having run before any fixture
  // is built. The settings are, in order: time limit, extra trusted certificate, desktop proxy
  // lookup and pinned hosts.
  HttpTransfers transfers{TransferSettings{std::chrono::seconds(AI_TIMEOUT_SECS), {}, {}, services->resolved_hosts()}};
};

TestServices* RelayTest::services = nullptr;

TEST_F(RelayTest, RefusesAnythingButLowerCaseHttpSchemesBeforeSending) {
  // Each address must be refused with kAiSchemeText before any connection is made. The list covers
  // upper and mixed case schemes, ftp, empty and blank text, a missing scheme, a single slash, and
  // a non-ASCII prefix before a scheme with no slashes.
  for (const char* url : {"HTTP://127.0.0.1/", "Http://127.0.0.1/", "hTTps://127.0.0.1/", "ftp://127.0.0.1/", "",
                          "   ", "127.0.0.1/echo", "http:/127.0.0.1/", "\xE3\x80\x80https:127.0.0.1"}) {
    EXPECT_EQ(text_of(post({url, std::nullopt, "{}"})), std::string("error: ") + kAiSchemeText) << url;
  }
}

TEST_F(RelayTest, TrimsTheAddressByUnicodeWhiteSpace) {
  // Line feed, U+3000, U+00A0 and U+2029 around the address.
  std::string url = " \n\xE3\x80\x80" + services->url("/echo") + "\xC2\xA0\t\xE2\x80\xA9";
  // The echo's url is only the path, so getting "/echo" shows the whitespace was trimmed on both
  // sides before the address was parsed.
  EXPECT_EQ(*echoed({url, std::nullopt, "{}"}).find("url")->as_string(), "/echo");
}

TEST_F(RelayTest, AddressesThatDoNotParseOrKeysThatCannotBeHeadersAreBuilderErrors) {
  // An empty host, a space in the host and a port above 65535 each fail while the request is being
  // built, not while it is being sent.
  EXPECT_EQ(text_of(post({"http://", std::nullopt, "{}"})), "error: builder error");
  EXPECT_EQ(text_of(post({"http://a b/", std::nullopt, "{}"})), "error: builder error");
  EXPECT_EQ(text_of(post({"https://127.0.0.1:99999/", std::nullopt, "{}"})), "error: builder error");
  // Each key holds a control character (LF, CR, NUL, DEL or ESC) that cannot appear in the
  // Authorization header value. The NUL key is built with an explicit length of 4 so that it
  // survives construction.
  for (const std::string& key : {std::string("sk-1\nInjected: yes"), std::string("sk\rx"), std::string("sk\0x", 4),
                                  std::string("a\x7F"), std::string("\x1B[0m")}) {
    EXPECT_EQ(text_of(post({services->url("/echo"), key, "{}"})), "error: builder error") << key;
  }
  // A tab may stand in a header value.
  EXPECT_EQ(header(echoed({services->url("/echo"), "a\tb", "{}"}), "authorization"), "Bearer a\tb");
}

TEST_F(RelayTest, SendsJsonContentTypeTheBodyAsItIsAndTheKeyOnlyWhenThereIsOne) {
  const std::string body = R"({"model":"m","prompt":"读到哪里了？"})";
  // The key is padded with ASCII and non-ASCII whitespace, which is trimmed away before "Bearer "
  // is put in front of it.
  json::Value echo = echoed({services->url("/echo"), std::string(" \xE3\x80\x80sk-key\t "), body});
  EXPECT_EQ(*echo.find("method")->as_string(), "POST");
  EXPECT_EQ(*echo.find("body")->as_string(), body);
  EXPECT_EQ(header(echo, "content-type"), "application/json");
  EXPECT_EQ(header(echo, "authorization"), "Bearer sk-key");
  EXPECT_EQ(header(echo, "accept"), "*/*");
  EXPECT_EQ(header(echo, "user-agent"), std::nullopt);
  EXPECT_EQ(header(echo, "expect"), std::nullopt);
  // headerNames keeps the order in which the headers arrived, so comparing the two positions
  // checks that content-type is sent before authorization.
  auto names = json::to_string(*echo.find("headerNames"));
  EXPECT_LT(names.find("content-type"), names.find("authorization")) << names;

  // Keys that are absent, empty or whitespace only, once trimmed, all send no authorization
  // header.
  for (std::optional<std::string> key : {std::optional<std::string>(), std::optional<std::string>(""),
                                         std::optional<std::string>("   "), std::optional<std::string>("\xE3\x80\x80")}) {
    EXPECT_EQ(header(echoed({services->url("/echo"), key, "{}"}), "authorization"), std::nullopt);
  }

  // An empty body still carries the JSON content type and an explicit content-length of 0.
  json::Value empty = echoed({services->url("/echo"), std::nullopt, ""});
  EXPECT_EQ(*empty.find("body")->as_string(), "");
  EXPECT_EQ(header(empty, "content-type"), "application/json");
  EXPECT_EQ(header(empty, "content-length"), "0");
}

TEST_F(RelayTest, JudgesTheReplyByItsStatusAlone) {
  struct Case {
    std::string path;
    std::string answer;
  };
  // The service answers with the status in the path and the URL-decoded body parameter. Any 2xx,
  // even 204 or an empty body, gives the body. Every other status gives the failure prefix, the
  // code, the reason phrase, or "<unknown status code>" for 599, then the body; 500 with
  // %7B%22error%22%3A1%7D therefore ends in {"error":1}.
  for (const Case& c : {
           Case{"/status/204", ""},
           Case{"/status/200?body=", ""},
           Case{"/status/299?body=fine", "fine"},
           Case{"/status/300?body=choose", "error: 请求失败 300 Multiple Choices：choose"},
           Case{"/status/404?body=short%20body", "error: 请求失败 404 Not Found：short body"},
           Case{"/status/413?body=big", "error: 请求失败 413 Payload Too Large：big"},
           Case{"/status/422?body=", "error: 请求失败 422 Unprocessable Entity："},
           Case{"/status/500?body=%7B%22error%22%3A1%7D", "error: 请求失败 500 Internal Server Error：{\"error\":1}"},
           Case{"/status/599?body=odd", "error: 请求失败 599 <unknown status code>：odd"},
       }) {
    EXPECT_EQ(text_of(post({services->url(c.path), std::nullopt, "{}"})), c.answer) << c.path;
  }
}

TEST_F(RelayTest, CutsTheFailureExcerptAfter220Characters) {
  // 55 repeats of a four-character string come to 220 characters, so the cut counts characters and
  // not UTF-8 bytes, which would be three times as many here.
  std::string expected = "error: 请求失败 500 Internal Server Error：";
  for (int i = 0; i < 55; ++i) expected += "阅读助手";
  EXPECT_EQ(text_of(post({services->url("/cjk-failure"), std::nullopt, "{}"})), expected);
}

TEST_F(RelayTest, DecodesTheReplyByItsCharsetOrItsByteOrderMark) {
  struct Case {
    const char* type;
    const char* hex;
    const char* text;
  };
  // Each case gives a URL-encoded content type and hex bytes for the service to send. Together
  // they cover a declared charset, a byte order mark taking precedence over that same declaration,
  // a label that names no known encoding, and bytes that are invalid in the reply's encoding.
  for (const Case& c : {
           Case{"text%2Fplain%3B%20charset%3Dgbk", "c4e3bac3", "你好"},
           Case{"text%2Fplain%3B%20charset%3Dgbk", "fffe604f7d59", "你好"},
           Case{"text%2Fplain%3B%20charset%3Dx-no-such-label", "e4bda0e5a5bd", "你好"},
           Case{"application%2Fjson", "e4bda0ff", "你\xEF\xBF\xBD"},
       }) {
    std::string url = services->url("/bytes?type=" + std::string(c.type) + "&hex=" + c.hex);
    EXPECT_EQ(text_of(post({url, std::nullopt, "{}"})), c.text) << c.type << " " << c.hex;
  }
}

TEST_F(RelayTest, FollowsTenRedirectsButNotEleven) {
  // Ten hops still arrive, and the key survives them because every hop stays on the same host.
  EXPECT_EQ(text_of(post({services->url("/redirect/10"), "k", "{}"})), "arrived with Bearer k");
  std::string eleven = services->url("/redirect/11");
  // On the eleventh hop the request fails, and the error names the address first asked for.
  EXPECT_EQ(text_of(post({eleven, "k", "{}"})), "error: error following redirect for url (" + eleven + ")");
}

TEST_F(RelayTest, FollowsOnlyTheFiveRedirectStatuses) {
  // An empty POST to /landings returns the service's record of requests that reached the landing
  // page; an unchanged record shows no redirect was followed.
  auto landings = [&] { return text_of(post({services->url("/landings"), std::nullopt, ""})); };
  struct Refused {
    int status;
    std::string answer;
  };
  // These statuses count as failures: the reply is an error built from the status and body, and no
  // second request is made.
  for (const Refused& c : {
           Refused{300, "error: 请求失败 300 Multiple Choices：moved 300"},
           Refused{304, "error: 请求失败 304 Not Modified："},  // a 304 carries no body
           Refused{305, "error: 请求失败 305 Use Proxy：moved 305"},
           Refused{306, "error: 请求失败 306 <unknown status code>：moved 306"},
       }) {
    std::string before = landings();
    EXPECT_EQ(text_of(post({services->url("/moved/" + std::to_string(c.status)), "k", "{\"a\":1}"})), c.answer);
    EXPECT_EQ(landings(), before) << c.status << " sent a second request";
  }

  struct Followed {
    int status;
    const char* method;
    bool keeps_body;
  };
  // 301, 302 and 303 turn into a GET with no body, content-type or content-length. 307 and 308
  // keep the POST and the 7-byte body {"a":1}.
  for (const Followed& c : {Followed{301, "GET", false}, Followed{302, "GET", false}, Followed{303, "GET", false},
                            Followed{307, "POST", true}, Followed{308, "POST", true}}) {
    json::Value echo = echoed({services->url("/moved/" + std::to_string(c.status)), "k", "{\"a\":1}"});
    ASSERT_NE(echo.find("url"), nullptr) << c.status;
    EXPECT_EQ(*echo.find("url")->as_string(), "/landing") << c.status;
    EXPECT_EQ(*echo.find("method")->as_string(), c.method) << c.status;
    EXPECT_EQ(*echo.find("body")->as_string(), c.keeps_body ? "{\"a\":1}" : "") << c.status;
    EXPECT_EQ(header(echo, "content-type"), c.keeps_body ? std::optional<std::string>("application/json") : std::nullopt)
        << c.status;
    EXPECT_EQ(header(echo, "content-length"), c.keeps_body ? std::optional<std::string>("7") : std::nullopt) << c.status;
    EXPECT_EQ(header(echo, "authorization"), "Bearer k") << c.status << ": the same service keeps the key";
  }
}

TEST_F(RelayTest, NeverTakesTheKeyToAnotherHost) {
  // /to-other redirects to the other.test service on another port, which changes the host, so the
  // key must be dropped there.
  json::Value echo = echoed({services->url("/to-other"), "secret", "{\"a\":1}"});
  EXPECT_EQ(*echo.find("server")->as_string(), "other");
  EXPECT_EQ(*echo.find("body")->as_string(), "{\"a\":1}") << "a 307 keeps the POST and its body";
  EXPECT_EQ(header(echo, "authorization"), std::nullopt);
}

TEST_F(RelayTest, ShowsTheParsedAddressWhenNothingListens) {
  // The port was free a moment ago, so the connection is refused and the error shows the URL in
  // its serialized form.
  std::string port = std::to_string(closed_port());
  // Serializing removes the dot segments, so /a/./b/../c becomes /a/c; spaces in the path and
  // query are percent-encoded, and the fragment is kept.
  EXPECT_EQ(text_of(post({"http://127.0.0.1:" + port + "/a/./b/../c d?x y#f", std::nullopt, "{}"})),
            "error: error sending request for url (http://127.0.0.1:" + port + "/a/c%20d?x%20y#f)");
}

TEST_F(RelayTest, AHostTheUrlStandardAllowsButTheClientRefusesFailsAtSending) {
  // serialize_http_url accepts each of these hosts, so no builder error occurs; the failure comes
  // at sending, and the error shows the serialized URL.
  for (const char* url : {"http://a!b:9/x", "http://a$b/", "http://a*b/", "http://a=b/", "http://a,b/",
                          "http://a&b/", "http://a'b/", "http://a\"b/", "http://a;b/", "http://(a)/"}) {
    EXPECT_EQ(text_of(post({url, std::nullopt, "{}"})), "error: error sending request for url (" +
                                                            serialize_http_url(url).value_or("(unparsed)") + ")")
        << url;
  }
}

TEST_F(RelayTest, ABodyCutShortIsADecodingError) {
  EXPECT_EQ(text_of(post({services->url("/cut-short"), std::nullopt, "{}"})), "error: error decoding response body");
}

TEST_F(RelayTest, KeepsNoConnectionAndNoCookieFromOneRequestToTheNext) {
  // /cookie answers by setting a cookie; the second request must come from a new client port and
  // carry no cookie header.
  json::Value first = echoed({services->url("/cookie"), std::nullopt, "{}"});
  json::Value second = echoed({services->url("/echo"), std::nullopt, "{}"});
  EXPECT_NE(json::to_string(*first.find("clientPort")), json::to_string(*second.find("clientPort")));
  EXPECT_EQ(header(second, "cookie"), std::nullopt);
}

// Sets (or, given nullopt, removes) an environment variable for one test and puts the
// old state back.
class ScopedVariable {
 public:
  // Only the name pointer is kept, so the name must outlive this object; every caller here passes
  // a string literal. The old value is copied before it is changed.
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back the saved value, or removes the variable if it was unset before.
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The proxy tests start from an environment that names no proxy at all.
class RelayProxyTest : public RelayTest {
 protected:
  // The forward proxy service, named with a plain loopback URL.
  std::string proxy = "http://127.0.0.1:" + std::to_string(services->port("proxy"));
  std::vector<std::unique_ptr<ScopedVariable>> cleared;

  void SetUp() override {
    // REQUEST_METHOD is cleared as well, since its presence makes the client ignore HTTP_PROXY, as
    // GoesDirectWhereNoProxyExemptsTheHostOrUnderCgi shows.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY", "REQUEST_METHOD"}) {
      cleared.push_back(std::make_unique<ScopedVariable>(name, std::nullopt));
    }
  }

  // Every target the proxy was asked to forward so far, oldest first; asked of the proxy
  // itself, which is on this machine and so reached directly.
  std::vector<std::string> forwarded() {
    std::vector<std::string> targets;
    // The address is loopback, so this request bypasses whatever proxy is configured and asks the
    // proxy service for its log directly.
    Result<std::string> reply = post({proxy + "/", std::nullopt, ""});
    auto seen = reply.ok() ? json::parse(reply.value()) : Result<json::Value>(Error{reply.error()});
    const json::Value* list = seen.ok() ? seen.value().find("forwarded") : nullptr;
    // When the reply is an error, not JSON, or has no forwarded array, the test fails and an empty
    // list comes back.
    if (!list || !list->as_array()) {
      ADD_FAILURE() << "the proxy did not tell what it forwarded";
      return targets;
    }
    for (const json::Value& target : *list->as_array()) targets.push_back(*target.as_string());
    return targets;
  }
};

// However a proxy is named, requests to this machine's own addresses never reach it (no
// proxy could reach them), while a request to another host still goes through it.
TEST_F(RelayProxyTest, NeverSendsThisMachinesOwnAddressesToAProxy) {
  const std::string http = std::to_string(services->port("http"));
  const std::string h2 = std::to_string(services->port("h2"));
  struct Target {
    std::string url;
    const char* server;
  };
  // Short and differently cased IPv4 names, two spellings of the IPv6 loopback, and HTTPS to the
  // h2 service must each reach the named server directly.
  const std::vector<Target> loopback = {
      {"http://127.0.0.1:" + http + "/echo", "main"},
      {"http://127.1:" + http + "/echo", "main"},
      {"http://localhost:" + http + "/echo", "main"},
      {"http://LocalHost:" + http + "/echo", "main"},
      {"http://[::1]:" + std::to_string(services->port("ipv6")) + "/echo", "ipv6"},
      {"http://[0:0::1]:" + std::to_string(services->port("ipv6")) + "/echo", "ipv6"},
      {"https://127.0.0.1:" + h2 + "/echo", "h2"},
      {"https://localhost:" + h2 + "/echo", "h2"},
  };
  // A desktop setting that names the proxy for every address, as GNOME's manual mode does
  // with an empty list of hosts to ignore.
  shell::ProxyLookup everything_through_proxy = [this](const std::string&) { return std::vector<std::string>{proxy}; };
  struct Naming {
    const char* variable;  // or the desktop's setting
    const char* other_host;  // a target that goes through the proxy, as the proxy records it
  };
  for (const Naming& naming : {Naming{"http_proxy", "http://relay.invalid/v1/chat"},
                               Naming{"HTTP_PROXY", "http://relay.invalid/v1/chat"},
                               Naming{"https_proxy", "service.test:1"}, Naming{"HTTPS_PROXY", "service.test:1"},
                               Naming{"all_proxy", "http://relay.invalid/v1/chat"},
                               Naming{"ALL_PROXY", "http://relay.invalid/v1/chat"},
                               Naming{nullptr, "http://relay.invalid/v1/chat"}}) {
    // A null variable stands for the desktop's setting: no variable is set, and the lookup sends
    // every address to the proxy.
    const std::string how = naming.variable ? naming.variable : "the desktop's setting";
    std::optional<ScopedVariable> variable;
    if (naming.variable) variable.emplace(naming.variable, proxy);
    // New transfers for each naming, trusting the test certificate so that the HTTPS targets
    // verify. They have no pinned hosts, so relay.invalid and service.test can only be reached
    // through the proxy.
    HttpTransfers trusting(TransferSettings{std::chrono::seconds(AI_TIMEOUT_SECS), services->certificate(),
                                            naming.variable ? shell::ProxyLookup{} : everything_through_proxy, {}});
    const std::vector<std::string> before = forwarded();
    for (const Target& target : loopback) {
      Result<std::string> reply = post(trusting, {target.url, std::nullopt, "{}"});
      auto echo = reply.ok() ? json::parse(reply.value()) : Result<json::Value>(Error{reply.error()});
      ASSERT_TRUE(echo.ok()) << how << ", " << target.url << ": " << echo.error();
      EXPECT_EQ(*echo.value().find("server")->as_string(), target.server) << how << ", " << target.url;
    }
    // An unchanged forward log shows that no loopback request went through the proxy, however the
    // proxy was named.
    EXPECT_EQ(forwarded(), before) << how << ": nothing meant for this machine reached the proxy";

    std::string other = naming.other_host;
    std::string other_url = other.starts_with("http://") ? other : "https://" + other + "/echo";
    EXPECT_TRUE(post(trusting, {other_url, std::nullopt, "{}"}).ok()) << how << ", " << other_url;
    std::vector<std::string> after = forwarded();
    // Exactly one new entry must appear, and it must be this request.
    EXPECT_EQ(after.size(), before.size() + 1) << how;
    EXPECT_EQ(after.empty() ? "" : after.back(), other) << how << ": another host still goes through the proxy";
  }
}

TEST_F(RelayProxyTest, TakesAPlainProxyFromEitherCaseOfEachVariable) {
  for (const char* name : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    ScopedVariable variable(name, proxy);
    // relay.invalid cannot be resolved, so only the proxy can answer. It replies with the target
    // it was asked for and the authorization it received, which shows the key reaches a proxied
    // HTTP request.
    Result<std::string> reply = post({"http://relay.invalid/v1/chat", "k", "{}"});
    ASSERT_TRUE(reply.ok()) << name << ": " << reply.error();
    auto seen = json::parse(reply.value());
    ASSERT_TRUE(seen.ok()) << reply.value();
    EXPECT_EQ(*seen.value().find("target")->as_string(), "http://relay.invalid/v1/chat") << name;
    EXPECT_EQ(*seen.value().find("authorization")->as_string(), "Bearer k") << name;
  }
}

TEST_F(RelayProxyTest, TunnelsHttpsThroughEitherCaseOfTheVariable) {
  // These transfers pin no hosts, so the client cannot resolve service.test itself.
  HttpTransfers trusting(TransferSettings{std::chrono::seconds(AI_TIMEOUT_SECS), services->certificate(), {}, {}});
  for (const char* name : {"HTTPS_PROXY", "https_proxy"}) {
    ScopedVariable variable(name, proxy);
    // Nothing listens on port 1: only the proxy's tunnel reaches the service.
    Result<std::string> reply = post(trusting, {"https://service.test:1/echo", "k", "{}"});
    ASSERT_TRUE(reply.ok()) << name << ": " << reply.error();
    auto echo = json::parse(reply.value());
    ASSERT_TRUE(echo.ok()) << reply.value();
    EXPECT_EQ(*echo.value().find("server")->as_string(), "h2") << name;
    EXPECT_EQ(header(echo.value(), "authorization"), "Bearer k") << name;
  }
  // Each of the two variable cases adds one tunnel entry, so the last two entries must both be
  // service.test:1.
  std::vector<std::string> seen = forwarded();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(seen.end() - 2, seen.end()),
            (std::vector<std::string>{"service.test:1", "service.test:1"}));
}

TEST_F(RelayProxyTest, GoesDirectWhereNoProxyExemptsTheHostOrUnderCgi) {
  ScopedVariable variable("HTTP_PROXY", proxy);
  {
    ScopedVariable exempt("NO_PROXY", "service.test");
    // The server name "main" means the request went straight to the service, even though
    // HTTP_PROXY names the proxy.
    EXPECT_EQ(*echoed({services->named_url("/echo"), std::nullopt, "{}"}).find("server")->as_string(), "main");
  }
  // A CGI program's HTTP_PROXY comes from the request it serves.
  ScopedVariable cgi("REQUEST_METHOD", "POST");
  EXPECT_EQ(*echoed({services->named_url("/echo"), std::nullopt, "{}"}).find("server")->as_string(), "main");
}

// The desktop's settings as the fake shell gives them, for the transfers made with them.
class RelayDesktopProxyTest : public RelayProxyTest {
 protected:
  // Declared before desktop, so the shell is built first; desktop's initialiser calls
  // shell.system_proxies().
  testing::FakeShell shell;
  HttpTransfers desktop{
      TransferSettings{std::chrono::seconds(AI_TIMEOUT_SECS), {}, shell.system_proxies(), services->resolved_hosts()}};

  // Where a request to `url` arrived: the proxy's "target", or the echoing service's name.
  std::string arrival(const std::string& url) {
    Result<std::string> reply = post(desktop, {url, "k", "{}"});
    if (!reply.ok()) return "error: " + reply.error();
    auto seen = json::parse(reply.value());
    if (!seen.ok()) return "unreadable: " + reply.value();
    if (const json::Value* target = seen.value().find("target")) return "proxy for " + *target->as_string();
    return *seen.value().find("server")->as_string();
  }
};

TEST_F(RelayDesktopProxyTest, TakesTheDesktopsFirstProxyWhereNoVariableNamesOne) {
  const std::string echo = services->named_url("/echo");
  (*shell.system_proxy_answers)["http://relay.invalid/v1/chat"] = {proxy, "direct://"};
  (*shell.system_proxy_answers)[echo] = {"direct://", proxy};
  EXPECT_EQ(arrival("http://relay.invalid/v1/chat"), "proxy for http://relay.invalid/v1/chat");
  EXPECT_EQ(arrival(echo), "main");
  {
    // The environment comes first, for the addresses it covers.
    ScopedVariable variable("http_proxy", proxy);
    (*shell.system_proxy_answers)[echo] = {"http://127.0.0.1:" + std::to_string(closed_port())};
    EXPECT_EQ(arrival(echo), "proxy for " + echo);
  }
  // NO_PROXY exempts its hosts from the desktop's proxy too.
  (*shell.system_proxy_answers)[echo] = {proxy};
  ScopedVariable exempt("NO_PROXY", "service.test");
  EXPECT_EQ(arrival(echo), "main");
}

TEST_F(RelayDesktopProxyTest, AsksAgainForEachRedirect) {
  std::string other = "http://other.test:" + std::to_string(services->port("other")) + "/echo";
  (*shell.system_proxy_answers)[other] = {proxy};
  EXPECT_EQ(arrival(services->url("/to-other")), "proxy for " + other);
}

// A desktop lookup that answers "direct://" for one address only once released.
struct HeldLookup {
  std::string held_url;
  std::mutex lock;
  std::condition_variable changed;
  bool released = false;
  // Written under lock and read under lock by the test.
  bool gave_up = false;  // not released within ten seconds

  shell::ProxyLookup lookup() {
    return [this](const std::string& url) {
      std::unique_lock guard(lock);
      if (url == held_url && !changed.wait_for(guard, std::chrono::seconds(10), [&] { return released; })) gave_up = true;
      return std::vector<std::string>{"direct://"};
    };
  }
  void release() {
    std::lock_guard guard(lock);
    released = true;
    changed.notify_all();
  }
};

// If stop waited for the held lookup, release would come only afterwards and the lookup would time
// out after ten seconds, setting gave_up. The reply "free" shows a blocked lookup does not hold up
// a second request either.
TEST_F(RelayTest, ASlowDesktopLookupHoldsUpNeitherOtherRequestsNorTheStop) {
  auto held = std::make_shared<HeldLookup>();
  held->held_url = services->named_url("/status/200?body=held");
  HttpTransfers slow(TransferSettings{std::chrono::seconds(AI_TIMEOUT_SECS), {}, held->lookup(), services->resolved_hosts()});
  auto held_answered = std::make_shared<std::atomic<bool>>(false);
  slow.post({held->held_url, {}, "{}"}, [held_answered](PostOutcome) { *held_answered = true; });
  EXPECT_EQ(text_of(post(slow, {services->named_url("/status/200?body=free"), std::nullopt, "{}"})), "free");
  slow.stop();
  held->release();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::lock_guard guard(held->lock);
  EXPECT_FALSE(held->gave_up) << "the stop waited for the lookup";
  // After stop, the held request's callback is never run, even once its lookup returns.
  EXPECT_FALSE(held_answered->load());
}

TEST_F(RelayTest, StoppingAbandonsWhatIsInFlightAndTakesNothingAfter) {
  HttpTransfers stopping(TransferSettings{std::chrono::seconds(AI_TIMEOUT_SECS), {}, {}, {}});
  auto answered = std::make_shared<std::atomic<int>>(0);
  auto count = [answered](PostOutcome) { ++*answered; };
  // The /silent service never answers, so all four requests are still in flight when stop is
  // called.
  for (int i = 0; i < 4; ++i) stopping.post({services->url("/silent"), {}, "{}"}, count);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  stopping.stop();
  // A post after stop is ignored, and a second stop is harmless; none of the five callbacks may
  // run.
  stopping.post({services->url("/echo"), {}, "{}"}, count);
  stopping.stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(answered->load(), 0);
}

TEST_F(RelayTest, TheRelaysTransfersAreThereFromOpeningUntilTheirOwnerEnds) {
  std::shared_ptr<HttpTransfers> held;
  {
    RelayTransfers relay;
    // shared() stays null until open is called.
    EXPECT_EQ(relay.shared(), nullptr);
    relay.open({});
    held = relay.shared();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(text_of(post(*held, {services->url("/status/200?body=up"), std::nullopt, "{}"})), "up");
  }
  // The shared_ptr keeps the transfers object alive past the RelayTransfers that owned it, but
  // closing the owner stopped it, so a later post is never answered.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  held->post({services->url("/echo"), {}, "{}"}, [answered](PostOutcome) { *answered = true; });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(answered->load()) << "closed, they send nothing";
}

TEST_F(RelayTest, SpeaksHttp2OverTlsWithATrustedCertificate) {
  std::string url = "https://127.0.0.1:" + std::to_string(services->port("h2")) + "/echo";
  HttpTransfers trusting(TransferSettings{std::chrono::seconds(AI_TIMEOUT_SECS), services->certificate(), {}, {}});
  Result<std::string> reply = post(trusting, {url, "k", "{}"});
  ASSERT_TRUE(reply.ok()) << reply.error();
  auto echo = json::parse(reply.value());
  ASSERT_TRUE(echo.ok());
  // The echo reports HTTP version "2.0", showing the exchange used HTTP/2 over TLS.
  EXPECT_EQ(*echo.value().find("httpVersion")->as_string(), "2.0");
  EXPECT_EQ(header(echo.value(), "authorization"), "Bearer k");

  // The system store does not know the test certificate.
  EXPECT_EQ(text_of(post({url, std::nullopt, "{}"})), "error: error sending request for url (" + url + ")");
}

TEST_F(RelayTest, TheTimeLimitCoversTheWholeExchange) {
  // A 1.5 s limit for each request.
  HttpTransfers hurried(TransferSettings{std::chrono::milliseconds(1500), {}, {}, {}});
  auto started = std::chrono::steady_clock::now();
  std::string silent = services->url("/silent");
  // /silent sends nothing back, so the limit ends the request as a sending error.
  EXPECT_EQ(text_of(post(hurried, {silent, std::nullopt, "{}"})), "error: error sending request for url (" + silent + ")");
  // /trickle begins its reply and then keeps sending slowly, so the limit ends the request during
  // the body, which is reported as a decoding error.
  EXPECT_EQ(text_of(post(hurried, {services->url("/trickle"), std::nullopt, "{}"})), "error: error decoding response body");
  // Each request used its full 1.5 s, so at least 3 s in all; the limit applies to the whole
  // exchange, not to each read.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST_F(RelayTest, RequestsRunTogether) {
  std::vector<std::future<Result<std::string>>> answers;
  for (int i = 0; i < 8; ++i) {
    auto promise = std::make_shared<std::promise<Result<std::string>>>();
    answers.push_back(promise->get_future());
    // Each call sends its own body, so answer i must match call i whatever order the replies
    // finish in.
    ai_http_post_task(transfers, {services->url("/gather/8"), std::nullopt, "call " + std::to_string(i)},
                      [promise](Result<std::string> reply) { promise->set_value(std::move(reply)); });
  }
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(answers[i].wait_for(std::chrono::seconds(20)), std::future_status::ready) << i;
    EXPECT_EQ(text_of(answers[i].get()), "answer to call " + std::to_string(i));
  }
}

// Through the program's command table, as the page calls it.
class RelayCommandTest : public RelayTest, protected testing::FakeApplication {
 protected:
  // relay and shell come from FakeApplication; the relay is opened with the fake shell's desktop
  // lookup before any test body runs.
  RelayCommandTest() { relay.open(shell.system_proxies()); }

  testing::AnswerLog log;
  std::size_t calls = 0;

  // Returns the call's index in the answer log, which the test later uses to wait for and read
  // that call's answer. Each command sent here is expected to be dispatched.
  std::size_t send(std::string name, std::string args) {
    auto call = log.call(std::move(name), std::move(args));
    EXPECT_TRUE(dispatch_command(app, call));
    return calls++;
  }
  // Builds {"request":{"url":...,"apiKey":"","body":...}} with both strings escaped; the empty key
  // sends no authorization header.
  static std::string request_args(const std::string& url, const std::string& body) {
    std::string args = R"({"request":{"url":)";
    json::write_string(args, url);
    args += R"(,"apiKey":"","body":)";
    json::write_string(args, body);
    return args + "}}";
  }
};

TEST_F(RelayCommandTest, AnswersTheReplyAsAJsonStringOrTheErrorText) {
  std::size_t reply = send("ai_http_post", request_args(services->url("/status/200?body=%22ok%22"), "{}"));
  std::size_t refused = send("ai_http_post", request_args("HTTPS://example.com", "{}"));
  std::size_t unread = send("ai_http_post", R"({"request":{"url":"http://127.0.0.1/"}})");
  for (std::size_t call : {reply, refused, unread}) ASSERT_TRUE(log.wait_for(call)) << call;
  // A successful reply is answered as a JSON string of the reply text, so a body of "ok" with its
  // quotes becomes the escaped string shown.
  EXPECT_EQ(log.answer(reply)->body, R"("\"ok\"")");
  EXPECT_FALSE(log.answer(reply)->is_error);
  EXPECT_EQ(log.answer(refused)->body, kAiSchemeText);
  EXPECT_TRUE(log.answer(refused)->is_error);
  // A request with no body field is rejected while its arguments are read, with a message naming
  // the field and the command.
  EXPECT_EQ(log.answer(unread)->body,
            "invalid args `request` for command `ai_http_post`: missing field `body`");
}

TEST_F(RelayCommandTest, EightRequestsRunTogetherWhileOtherCommandsAnswerAtOnce) {
  // The fake application has two task workers: eight waiting requests must hold none.
  std::vector<std::size_t> relayed;
  for (int i = 0; i < 8; ++i) {
    relayed.push_back(send("ai_http_post", request_args(services->url("/gather/8"), "call " + std::to_string(i))));
  }
  std::size_t quick = send("show_reader", "{}");
  // show_reader is checked without waiting, so it must be answered before dispatch returns, even
  // while eight requests are waiting.
  EXPECT_EQ(log.answer(quick)->body, "null");
  for (std::size_t i = 0; i < relayed.size(); ++i) {
    ASSERT_TRUE(log.wait_for(relayed[i])) << i;
    EXPECT_EQ(log.answer(relayed[i])->body, "\"answer to call " + std::to_string(i) + "\"");
  }
  // The quick command's answer is logged before any of the eight relayed replies.
  EXPECT_EQ(log.answered_order().front(), quick);
}

}  // namespace
}  // namespace glimmerleaf
