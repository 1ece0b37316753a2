#pragma once
// The assistant relay: one POST of the page's ready-made body to the address it names,
// answered with the reply decoded into text or with one error text.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "lib/relay/ai_http_request.h"
#include "lib/relay/http_transfers.h"
#include "lib/shared/result.h"

namespace glimmerleaf {

inline constexpr int AI_TIMEOUT_SECS = 90;
inline constexpr std::size_t AI_ERROR_DETAIL_CHARS = 220;

inline constexpr const char* kAiSchemeText = "AI API 地址需要以 http:// 或 https:// 开头";

using RelayAnswer = std::function<void(Result<std::string>)>;

// Checks the request and sends it through `transfers`; `answer` runs exactly once, at
// once for a request that is refused before sending, otherwise on the I/O thread.
void ai_http_post_task(HttpTransfers& transfers, const AiHttpRequest& request, RelayAnswer answer);

// The relay's transfers, with the desktop's proxy settings. `run` owns them: it opens them
// when the event loop is ready and stops them when it ends, so that the process never exits
// while a transfer runs inside libcurl. Main thread.
class RelayTransfers {
 public:
  RelayTransfers() = default;
  // Stops them: what is still in flight is abandoned unanswered.
  ~RelayTransfers();
  RelayTransfers(const RelayTransfers&) = delete;
  RelayTransfers& operator=(const RelayTransfers&) = delete;

  void open(shell::ProxyLookup system_proxies);
  // Null before `open`. A task may hold them past the end of `run`: stopped, they send nothing.
  std::shared_ptr<HttpTransfers> shared() const { return open_; }

 private:
  std::shared_ptr<HttpTransfers> open_;
};

}  // namespace glimmerleaf
