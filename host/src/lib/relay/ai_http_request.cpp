/*
 * Binds the relay's command argument to AiHttpRequest through a json::RecordDescription and reads
 * it with the generic Value reader.
 */
#include "lib/relay/ai_http_request.h"

#include <tuple>

#include "lib/json/json_record.h"

namespace glimmerleaf::json {

template <>
struct RecordDescription<AiHttpRequest> {
  using R = AiHttpRequest;
  static constexpr std::string_view name = "AiHttpRequest";
  // The tuple's order is the order that the array form of the argument must follow.
  static constexpr std::tuple fields{
      text_field("url", &R::url),
      optional_text_field("apiKey", &R::api_key),
      text_field("body", &R::body),
  };
};

}  // namespace glimmerleaf::json

namespace glimmerleaf {

Result<AiHttpRequest> read_ai_http_request(const json::Value& value) {
  return json::read_record_value<AiHttpRequest>(value);
}

}  // namespace glimmerleaf
