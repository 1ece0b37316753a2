/*
 * Supplies the two parts of the relay's failure text: an HTTP status with its reason phrase, and a
 * prefix of the reply body counted in Unicode scalar values rather than bytes. Both are pure
 * functions of their arguments; the phrase table is a fixed array searched in order.
 */
#include "lib/relay/http_status_text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace glimmerleaf {

namespace {

// The status code registry's phrases, worded as the page has always shown them: four
// of them differ from the registry's current wording (203, 413, 418, 422).
constexpr std::array<std::pair<long, std::string_view>, 62> kReasonPhrases{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

}  // namespace

std::string status_text(long code) {
  // A linear scan over the 62 rows; a code listed twice would take its first phrase.
  auto found = std::ranges::find(kReasonPhrases, code, &std::pair<long, std::string_view>::first);
  std::string_view phrase = found == kReasonPhrases.end() ? "<unknown status code>" : found->second;
  // Example: 429 gives "429 Too Many Requests" and 203 gives "203 Non Authoritative Information".
  return std::to_string(code) + " " + std::string(phrase);
}

std::string_view leading_scalars(std::string_view text, std::size_t max_scalars) {
  std::size_t end = 0;
  // Each pass consumes one lead byte and then every following byte of the form 10xxxxxx, so the
  // loop stops after max_scalars scalars or at the end of text; max_scalars 0 gives an empty view.
  for (std::size_t count = 0; end < text.size() && count < max_scalars; ++count) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  // Example: "你好a" is E4 BD A0 E5 A5 BD 61; with max_scalars 2 the loop ends at byte 6 and returns
  // "你好", never splitting a character.
  return text.substr(0, end);
}

}  // namespace glimmerleaf
