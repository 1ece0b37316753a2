#pragma once
// The relay's one argument: where to POST, the optional bearer key and the ready-made body.
#include <optional>
#include <string>

#include "lib/json/json.h"
#include "lib/shared/result.h"

namespace glimmerleaf {

struct AiHttpRequest {
  std::string url;
  std::optional<std::string> api_key;  // absent and null both mean none
  std::string body;                    // sent byte for byte, never parsed

  friend bool operator==(const AiHttpRequest&, const AiHttpRequest&) = default;
};

// Value form (the command's argument `request`): an object, or an array of exactly the
// three members in order; errors carry no position.
Result<AiHttpRequest> read_ai_http_request(const json::Value& value);

}  // namespace glimmerleaf
