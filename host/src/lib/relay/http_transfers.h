#pragma once
// The relay's HTTP client: libcurl, every transfer driven by one I/O thread through its
// multi interface, so any number of POSTs run at once without holding a thread each.
// Redirects are followed here rather than by libcurl, which would follow any 3xx that
// names a Location and would carry the POST's headers into the GET of a 303.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace glimmerleaf {

// What the exchange needs that the tests set differently; the program keeps the defaults.
struct TransferSettings {
  std::chrono::milliseconds time_limit{};  // of the whole exchange
  std::string trusted_certificate_file;  // when set, trusted instead of the system store
  // Asked for each address, a redirect's too, that no proxy variable covers; none: direct.
  shell::ProxyLookup system_proxies;
  // "host:port:address" entries that take the place of name lookups: names for loopback
  // services that are not loopback names themselves.
  std::vector<std::string> resolved_hosts;
};

struct PostRequest {
  std::string url;  // already parsed and written out as the URL Standard does
  std::vector<std::string> headers;  // "Name: value", in sending order
  std::string body;
};

struct PostOutcome {
  enum class Kind {
    replied,          // a status, headers and the whole body arrived
    unusable,         // the client refused the request before sending it
    sending_failed,   // no status and headers: no connection, TLS, time limit
    too_many_redirects,
    body_failed,      // the status and headers came, the body did not arrive whole
  };
  Kind kind = Kind::unusable;
  long status = 0;
  std::optional<std::string> content_type;  // of the final reply
  std::string body;
};

class HttpTransfers {
 public:
  explicit HttpTransfers(TransferSettings settings = {});
  ~HttpTransfers();  // stops
  HttpTransfers(const HttpTransfers&) = delete;
  HttpTransfers& operator=(const HttpTransfers&) = delete;

  // Any thread, once or more. Transfers still running are abandoned unanswered, the I/O
  // thread is joined and this client's hold on libcurl released, so that nothing runs
  // inside libcurl or its TLS library while the process exits. A proxy lookup still under
  // way is not waited for; its transfer is dropped, as are later posts.
  void stop();
  // Any thread. A fresh connection for this request alone; `done` runs once, on the
  // I/O thread, when the exchange ends, unless `stop` abandons the request first.
  void post(PostRequest request, std::function<void(PostOutcome)> done);

 private:
  struct Loop;
  std::shared_ptr<Loop> loop_;  // shared with the desktop's proxy lookups, which a stop leaves behind
};

}  // namespace glimmerleaf
