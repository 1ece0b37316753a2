#include "lib/http_transfers.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "lib/ascii_case.h"

namespace glimmerleaf {

namespace {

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

// libcurl takes "http_proxy" but, unlike most clients, not "HTTP_PROXY"; users who set
// only the upper-case form still expect it to be used. Under CGI that name carries the
// "Proxy" header of someone else's request, so there it is ignored, as other clients do.
std::optional<std::string> upper_case_http_proxy(std::string_view url) {
  if (!url.starts_with("http://") || std::getenv("REQUEST_METHOD")) return std::nullopt;
  const char* lower = std::getenv("http_proxy");
  const char* upper = std::getenv("HTTP_PROXY");
  if ((lower && *lower) || !upper || !*upper) return std::nullopt;
  return upper;
}

struct Transfer {
  PostRequest request;
  std::function<void(PostOutcome)> done;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  PostOutcome outcome;
  bool location_seen = false;
  bool final_headers_arrived = false;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }

  // False when libcurl refuses an option, which only a request it cannot use causes.
  bool configure(const TransferSettings& settings) {
    easy = curl_easy_init();
    if (!easy) return false;
    set_callbacks();
    set_client_settings(settings);
    return set_request();
  }

  void finish(CURLcode result) {
    using Kind = PostOutcome::Kind;
    if (result == CURLE_OK) {
      outcome.kind = Kind::replied;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.status);
    } else if (result == CURLE_TOO_MANY_REDIRECTS) {
      outcome.kind = Kind::too_many_redirects;
    } else {
      outcome.kind = final_headers_arrived ? Kind::body_failed : Kind::sending_failed;
    }
    if (outcome.kind != Kind::replied) outcome.body.clear();
    done(std::move(outcome));
  }

 private:
  void set_callbacks() {
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // the I/O thread is no place for SIGALRM
  }

  void set_client_settings(const TransferSettings& settings) {
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.time_limit.count()));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // One client per request: nothing is shared with the transfers before or after it.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    // A proxy tunnel's own "200 Connection established" is no reply of the service.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!settings.trusted_certificate_file.empty()) {
      curl_easy_setopt(easy, CURLOPT_CAINFO, settings.trusted_certificate_file.c_str());
    }
  }

  bool set_request() {
    for (const std::string& header : request.headers) headers = curl_slist_append(headers, header.c_str());
    // libcurl would otherwise ask large bodies to wait for "100 Continue".
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    if (auto proxy = upper_case_http_proxy(request.url)) curl_easy_setopt(easy, CURLOPT_PROXY, proxy->c_str());
    return curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  }

  void header_line(std::string_view line) {
    if (line.starts_with("HTTP/")) return start_response();
    line = header_content(line);
    if (line.empty()) return end_headers();
    if (field_value(line, "location:")) location_seen = true;
    if (auto type = field_value(line, "content-type:"); type && !outcome.content_type) outcome.content_type = *type;
  }

  // A new response of the redirect chain: only the last one's headers and body count.
  void start_response() {
    location_seen = false;
    outcome.content_type.reset();
    outcome.body.clear();
  }

  // From here a failure is one of the body, unless libcurl goes on to follow a redirect.
  void end_headers() {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    bool followed = status >= 300 && status < 400 && location_seen;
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

void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct HttpTransfers::Loop {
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
    for (auto& transfer : batch) {
      if (!transfer->configure(settings) || curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
        transfer->outcome.kind = PostOutcome::Kind::unusable;
        transfer->done(std::move(transfer->outcome));
        continue;
      }
      CURL* easy = transfer->easy;
      running.emplace(easy, std::move(transfer));
    }
  }

  void finish_completed() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      auto found = running.find(message->easy_handle);
      if (found == running.end()) continue;
      std::unique_ptr<Transfer> transfer = std::move(found->second);
      running.erase(found);
      curl_multi_remove_handle(multi, transfer->easy);
      transfer->finish(message->data.result);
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

HttpTransfers::HttpTransfers(TransferSettings settings) : loop_(std::make_unique<Loop>()) {
  initialise_curl_once();
  loop_->settings = std::move(settings);
  loop_->multi = curl_multi_init();
  loop_->thread = std::thread([loop = loop_.get()] { loop->run(); });
}

HttpTransfers::~HttpTransfers() {
  {
    std::lock_guard guard(loop_->lock);
    loop_->stopping = true;
  }
  curl_multi_wakeup(loop_->multi);
  loop_->thread.join();
  curl_multi_cleanup(loop_->multi);
}

void HttpTransfers::post(PostRequest request, std::function<void(PostOutcome)> done) {
  auto transfer = std::make_unique<Transfer>();
  transfer->request = std::move(request);
  transfer->done = std::move(done);
  {
    std::lock_guard guard(loop_->lock);
    loop_->arriving.push_back(std::move(transfer));
  }
  curl_multi_wakeup(loop_->multi);
}

}  // namespace glimmerleaf
