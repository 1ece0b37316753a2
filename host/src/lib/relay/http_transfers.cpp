#include "lib/relay/http_transfers.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "lib/shared/ascii_case.h"
#include "lib/relay/proxy_choice.h"

namespace glimmerleaf {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMostRedirects = 10;

bool is_ows(char c) { return c == ' ' || c == '\t'; }

// A header line without its line ending and the optional white space around it.
std::string_view header_content(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || is_ows(line.back()))) line.remove_suffix(1);
  while (!line.empty() && is_ows(line.front())) line.remove_prefix(1);
  return line;
}

// The value of a header line of the field `name` (written with its colon), or nullopt.
std::optional<std::string_view> field_value(std::string_view line, std::string_view name) {
  if (!starts_with_ignoring_ascii_case(line, name)) return std::nullopt;
  return header_content(line.substr(name.size()));
}

// Only these are redirects; 300, 304, 305 and 306 are replies like any other.
bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// 301, 302 and 303 send the next request as a GET without the body and its headers.
bool turns_into_get(long status) { return status == 301 || status == 302 || status == 303; }

bool describes_body(std::string_view header) {
  constexpr std::array kBodyFields = {"content-type:", "content-length:", "transfer-encoding:", "content-encoding:"};
  return std::ranges::any_of(kBodyFields, [&](const char* name) { return starts_with_ignoring_ascii_case(header, name); });
}

// Host and port (the scheme's default when none is written), by which a redirect that
// leaves for another service is told apart.
std::optional<std::pair<std::string, std::string>> service_of(const std::string& url) {
  CURLU* parsed = curl_url();
  std::optional<std::pair<std::string, std::string>> service;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    service.emplace(ascii_lowered(host), port);
  }
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(parsed);
  return service;
}

struct Transfer {
  PostRequest request;  // of the exchange's current leg: a redirect changes it
  std::function<void(PostOutcome)> done;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* resolved_hosts = nullptr;
  PostOutcome outcome;
  Clock::time_point deadline;
  std::optional<ProxyChoice> proxy;  // of the current leg, once chosen
  int redirects = 0;
  bool posting = true;
  bool location_seen = false;
  bool final_headers_arrived = false;

  ~Transfer() { release_leg(); }

  // False when libcurl refuses an option, which only a request it cannot use causes.
  bool configure(const TransferSettings& settings) {
    easy = curl_easy_init();
    if (!easy) return false;
    set_callbacks();
    set_client_settings(settings);
    set_proxy();
    return set_request();
  }

  // After a leg ended without a failure: true when its reply is a redirect to follow,
  // and the request now describes the next leg.
  bool take_redirect() {
    long status = 0;
    char* location = nullptr;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    if (!is_followed_redirect(status) || !location) return false;
    std::string next = location;
    if (service_of(next) != service_of(request.url)) {
      std::erase_if(request.headers, [](const std::string& h) { return starts_with_ignoring_ascii_case(h, "authorization:"); });
    }
    if (turns_into_get(status)) {
      posting = false;
      request.body.clear();
      std::erase_if(request.headers, describes_body);
    }
    request.url = std::move(next);
    proxy.reset();
    ++redirects;
    return true;
  }

  bool redirects_exhausted() const { return redirects > kMostRedirects; }

  void release_leg() {
    if (easy) curl_easy_cleanup(easy);
    easy = nullptr;
    curl_slist_free_all(headers);
    headers = nullptr;
    curl_slist_free_all(resolved_hosts);
    resolved_hosts = nullptr;
    location_seen = false;
    final_headers_arrived = false;
  }

  void finish(CURLcode result) {
    using Kind = PostOutcome::Kind;
    if (result == CURLE_OK) {
      outcome.kind = Kind::replied;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.status);
    } else {
      outcome.kind = final_headers_arrived ? Kind::body_failed : Kind::sending_failed;
    }
    fail_or_answer();
  }

  void fail(PostOutcome::Kind kind) {
    outcome.kind = kind;
    fail_or_answer();
  }

 private:
  void fail_or_answer() {
    if (outcome.kind != PostOutcome::Kind::replied) outcome.body.clear();
    done(std::move(outcome));
  }

  void set_callbacks() {
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // the I/O thread is no place for SIGALRM
#if LIBCURL_VERSION_NUM >= 0x075700
    // Stopping never waits for a name lookup that is still going on.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
#endif
  }

  void set_client_settings(const TransferSettings& settings) {
    // The limit covers the whole exchange, every redirect leg included; rounded up to libcurl's
    // whole milliseconds, so that a leg never ends before the limit.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(left.count(), 1)));
    // One client per request: nothing is shared with the transfers before or after it.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    // A proxy tunnel's own "200 Connection established" is no reply of the service.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!settings.trusted_certificate_file.empty()) {
      curl_easy_setopt(easy, CURLOPT_CAINFO, settings.trusted_certificate_file.c_str());
    }
    for (const std::string& entry : settings.resolved_hosts) resolved_hosts = curl_slist_append(resolved_hosts, entry.c_str());
    if (resolved_hosts) curl_easy_setopt(easy, CURLOPT_RESOLVE, resolved_hosts);
  }

  void set_proxy() {
    // An empty text keeps libcurl from reading the environment, which named nothing.
    if (proxy->kind != ProxyChoice::Kind::environment) curl_easy_setopt(easy, CURLOPT_PROXY, proxy->proxy.c_str());
  }

  bool set_request() {
    for (const std::string& header : request.headers) headers = curl_slist_append(headers, header.c_str());
    // libcurl would otherwise ask large bodies to wait for "100 Continue".
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (posting) {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    return curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  }

  void header_line(std::string_view line) {
    if (line.starts_with("HTTP/")) return start_response();
    line = header_content(line);
    if (line.empty()) return end_headers();
    if (field_value(line, "location:")) location_seen = true;
    if (auto type = field_value(line, "content-type:"); type && !outcome.content_type) outcome.content_type = *type;
  }

  // A new response (after an interim one, or on a new leg): only the last one counts.
  void start_response() {
    location_seen = false;
    outcome.content_type.reset();
    outcome.body.clear();
  }

  // From here a failure is one of the body, unless the reply is a redirect to follow.
  void end_headers() {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    bool followed = is_followed_redirect(status) && location_seen;
    if (status >= 200 && !followed) final_headers_arrived = true;
  }

  void body_bytes(std::string_view bytes) {
    if (outcome.body.empty()) reserve_announced_length();
    outcome.body.append(bytes);
  }

  // One allocation for the whole body instead of a doubling series of copies; a length
  // the server merely claims is trusted only up to a bound.
  void reserve_announced_length() {
    constexpr curl_off_t kLargestReserve = 64 << 20;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0) outcome.body.reserve(static_cast<std::size_t>(std::min(length, kLargestReserve)));
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    static_cast<Transfer*>(self)->header_line({data, size * count});
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    static_cast<Transfer*>(self)->body_bytes({data, size * count});
    return size * count;
  }
};

}  // namespace

struct HttpTransfers::Loop : std::enable_shared_from_this<HttpTransfers::Loop> {
  TransferSettings settings;
  CURLM* multi = nullptr;
  std::mutex lock;
  std::deque<std::unique_ptr<Transfer>> arriving;
  bool stopping = false;
  std::map<CURL*, std::unique_ptr<Transfer>> running;
  std::thread thread;

  void add_arrivals() {
    std::deque<std::unique_ptr<Transfer>> batch;
    {
      std::lock_guard guard(lock);
      batch.swap(arriving);
    }
    for (auto& transfer : batch) start_leg(std::move(transfer));
  }

  // Any thread. Once stopping, the transfer is dropped.
  void arrive(std::unique_ptr<Transfer> transfer) {
    std::lock_guard guard(lock);
    // After a stop the multi handle is gone; under the lock, a stop waits for this wakeup.
    if (stopping) return;
    arriving.push_back(std::move(transfer));
    curl_multi_wakeup(multi);
  }

  void start_leg(std::unique_ptr<Transfer> transfer) {
    if (!transfer->proxy) transfer->proxy = proxy_before_desktop(transfer->request.url, process_environment_variable);
    if (!transfer->proxy && settings.system_proxies) return look_up_proxy(std::move(transfer));
    if (!transfer->proxy) transfer->proxy = ProxyChoice{ProxyChoice::Kind::direct, {}};
    if (!transfer->configure(settings) || curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
      return transfer->fail(PostOutcome::Kind::unusable);
    }
    CURL* easy = transfer->easy;
    running.emplace(easy, std::move(transfer));
  }

  // Reading the desktop's settings may take long (a PAC file to fetch, WPAD), so it runs on
  // a thread of its own, which keeps the other transfers moving and which a stop does not
  // wait for; the transfer comes back as an arrival with its proxy chosen.
  void look_up_proxy(std::unique_ptr<Transfer> transfer) {
    std::thread([loop = shared_from_this(), transfer = std::move(transfer)]() mutable {
      transfer->proxy = desktop_proxy(loop->settings.system_proxies(transfer->request.url));
      loop->arrive(std::move(transfer));
    }).detach();
  }

  void finish_completed() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto found = running.find(message->easy_handle);
      if (found == running.end()) continue;
      std::unique_ptr<Transfer> transfer = std::move(found->second);
      CURLcode result = message->data.result;
      running.erase(found);
      curl_multi_remove_handle(multi, transfer->easy);
      if (result != CURLE_OK || !transfer->take_redirect()) {
        transfer->finish(result);
      } else if (transfer->redirects_exhausted()) {
        transfer->fail(PostOutcome::Kind::too_many_redirects);
      } else if (Clock::now() >= transfer->deadline) {
        transfer->fail(PostOutcome::Kind::sending_failed);
      } else {
        transfer->release_leg();
        start_leg(std::move(transfer));
      }
    }
  }

  void run() {
    for (;;) {
      add_arrivals();
      {
        std::lock_guard guard(lock);
        if (stopping) break;
      }
      int still_running = 0;
      curl_multi_perform(multi, &still_running);
      finish_completed();
      // Returns early for socket activity, libcurl's own next timeout, or a wakeup.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& [easy, transfer] : running) curl_multi_remove_handle(multi, easy);
    running.clear();
  }
};

HttpTransfers::HttpTransfers(TransferSettings settings) : loop_(std::make_shared<Loop>()) {
  // Counted by libcurl: each client's hold is released by its own stop.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  loop_->settings = std::move(settings);
  loop_->multi = curl_multi_init();
  loop_->thread = std::thread([loop = loop_.get()] { loop->run(); });
}

HttpTransfers::~HttpTransfers() { stop(); }

void HttpTransfers::stop() {
  {
    std::lock_guard guard(loop_->lock);
    if (loop_->stopping) return;
    loop_->stopping = true;
    curl_multi_wakeup(loop_->multi);
  }
  loop_->thread.join();
  {
    std::lock_guard guard(loop_->lock);
    loop_->arriving.clear();
  }
  curl_multi_cleanup(loop_->multi);
  curl_global_cleanup();
}

void HttpTransfers::post(PostRequest request, std::function<void(PostOutcome)> done) {
  auto transfer = std::make_unique<Transfer>();
  transfer->request = std::move(request);
  transfer->done = std::move(done);
  transfer->deadline = Clock::now() + loop_->settings.time_limit;
  loop_->arrive(std::move(transfer));
}

}  // namespace glimmerleaf
