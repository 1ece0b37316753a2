/*
 * Validates an assistant request, turns it into one JSON POST on the shared HttpTransfers loop and
 * maps the result to either the decoded reply text or one error text. A request refused before
 * sending is answered at once; otherwise answer_of runs inside the transfer's completion callback.
 */
#include "lib/relay/ai_http_post.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "lib/relay/http_status_text.h"
#include "lib/relay/reply_text.h"
#include "lib/shared/unicode_white_space.h"
#include "lib/relay/whatwg_url.h"

namespace glimmerleaf {

namespace {

constexpr const char* kBuilderError = "builder error";

// A header value may hold tab but no other control character.
bool fits_in_header(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    auto byte = static_cast<unsigned char>(c);
    // Rejects bytes 0x00 to 0x1F except tab, and DEL, so a CR or LF in the key cannot split the
    // Authorization header line.
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

Result<std::string> answer_of(PostOutcome outcome, const std::string& url) {
  using Kind = PostOutcome::Kind;
  switch (outcome.kind) {
    case Kind::unusable: return Error{kBuilderError};
    case Kind::sending_failed: return Error{"error sending request for url (" + url + ")"};
    case Kind::too_many_redirects: return Error{"error following redirect for url (" + url + ")"};
    case Kind::body_failed: return Error{"error decoding response body"};
    case Kind::replied: break;
  }
  std::string text = decode_text(std::move(outcome.body), reply_encoding(outcome.content_type));
  if (outcome.status >= 200 && outcome.status <= 299) return text;
  // Example: a 404 reply whose body decodes to "model not found" becomes "请求失败 404 Not Found：model
  // not found"; longer bodies are cut to AI_ERROR_DETAIL_CHARS scalars.
  return Error{"请求失败 " + status_text(outcome.status) + "：" +
               std::string(leading_scalars(text, AI_ERROR_DETAIL_CHARS))};
}

}  // namespace

void ai_http_post_task(HttpTransfers& transfers, const AiHttpRequest& request, RelayAnswer answer) {
  std::string_view address = trim_white_space(request.url);
  if (!address.starts_with("http://") && !address.starts_with("https://")) {
    answer(Error{kAiSchemeText});
    return;
  }
  std::optional<std::string> url = serialize_http_url(address);
  std::string_view key = request.api_key ? trim_white_space(*request.api_key) : std::string_view();
  if (!url || !fits_in_header(key)) {
    answer(Error{kBuilderError});
    return;
  }

  PostRequest post{*url, {"Content-Type: application/json"}, request.body};
  // An absent, empty or all-white-space key sends no Authorization header.
  if (!key.empty()) post.headers.push_back("Authorization: Bearer " + std::string(key));
  transfers.post(std::move(post), [answer = std::move(answer), url = *url](PostOutcome outcome) {
    answer(answer_of(std::move(outcome), url));
  });
}

void RelayTransfers::open(shell::ProxyLookup system_proxies) {
  open_ = std::make_shared<HttpTransfers>(
      TransferSettings{std::chrono::seconds(AI_TIMEOUT_SECS), {}, std::move(system_proxies), {}});
}

RelayTransfers::~RelayTransfers() {
  if (open_) open_->stop();
}

}  // namespace glimmerleaf
