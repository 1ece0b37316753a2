#pragma once
// The assistant relay: one POST of the page's ready-made body to the address it names,
// answered with the reply decoded into text or with one error text.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "lib/relay/ai_http_request.h"
#include "lib/relay/http_transfers.h"
#include "lib/result.h"

namespace glimmerleaf {

inline constexpr int AI_TIMEOUT_SECS = 90;
inline constexpr std::size_t AI_ERROR_DETAIL_CHARS = 220;

inline constexpr const char* kAiSchemeText = "AI API 地址需要以 http:// 或 https:// 开头";

using RelayAnswer = std::function<void(Result<std::string>)>;

// Checks the request and sends it through `transfers`; `answer` runs exactly once, at
// once for a request that is refused before sending, otherwise on the I/O thread.
void ai_http_post_task(HttpTransfers& transfers, const AiHttpRequest& request, RelayAnswer answer);

// Holds the program's transfers open, with the desktop's proxy settings, for as long as
// it lives; `run` keeps one from the event loop's ready event until after the loop ends,
// so that the process never exits while a transfer runs inside libcurl.
class ProgramTransfers {
 public:
  explicit ProgramTransfers(shell::ProxyLookup system_proxies);
  // Stops them: what is still in flight is abandoned unanswered.
  ~ProgramTransfers();
  ProgramTransfers(const ProgramTransfers&) = delete;
  ProgramTransfers& operator=(const ProgramTransfers&) = delete;
};

// Any thread. The transfers held open now, or null before and after.
std::shared_ptr<HttpTransfers> program_transfers();

}  // namespace glimmerleaf
