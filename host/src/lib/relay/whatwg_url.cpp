/*
 * Turns a raw http or https address into the written form of a URL parsed without a base.
 * serialize_http_url cleans the input, takes the scheme, skips leading slashes, and cuts the
 * authority at the first slash, backslash, '?' or '#'. It then splits the user information off at
 * the last '@' and passes the host to parse_host and the port to serialize_port; the rest goes
 * through the path, query and fragment writers. parse_host reads a bracketed IPv6 address, or else
 * percent-decodes the text and maps it through ICU's UTS #46. It reads the result as IPv4 when the
 * last label is numeric. http_url_host reruns the whole parse and cuts the host back out of the
 * written string.
 */
#include "lib/relay/whatwg_url.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "lib/shared/ascii_case.h"

namespace glimmerleaf {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Only meaningful for a character that passed is_hex_digit: OR-ing 0x20 lowers an ASCII letter, so
// 'B' and 'b' both give 11.
int hex_value(char c) { return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
bool is_slash(char c) { return c == '/' || c == '\\'; }

// ---- percent-encoding -----------------------------------------------------

enum class EncodeSet { fragment, special_query, path, userinfo };

bool needs_encoding(unsigned char c, EncodeSet set) {
  // Controls, DEL and every byte above 0x7E are escaped in all sets, so each byte of a multi-byte
  // UTF-8 character gets its own escape: "é" (C3 A9) is written "%C3%A9".
  if (c < 0x20 || c > 0x7E) return true;
  auto among = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
  // Each set lists only its printable ASCII additions; userinfo adds the most, so a ':' or '@'
  // inside a user name cannot end it.
  switch (set) {
    case EncodeSet::fragment: return among(" \"<>`");
    case EncodeSet::special_query: return among(" \"#<>'");
    case EncodeSet::path: return among(" \"#<>?`{}");
    case EncodeSet::userinfo: return among(" \"#<>?`{}/:;=@[\\]^|");
  }
  return false;
}

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (needs_encoding(c, set)) {
      out += '%';
      // High nibble, then low nibble, in upper-case digits: a space (0x20) becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' not followed by two hex digits, as in "%4" or "%zz", is copied as it is; a decoded
    // byte may have any value, and a decoded '%' is not decoded again.
    if (text[i] == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) && is_hex_digit(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// ---- IPv4 -------------------------------------------------------------------

// A part of a dotted IPv4 address: decimal, octal with a leading 0, hexadecimal with 0x.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  // A lone "0" stays decimal, and "0x" with nothing after it yields 0 because the loop below sees
  // no digits.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    radix = 8;
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : text) {
    // Octal accepts only 0 to 7: an '8' gives digit 8, which is not below the radix, so the part
    // fails.
    int digit = radix == 16 ? (is_hex_digit(c) ? hex_value(c) : -1) : (is_ascii_digit(c) ? c - '0' : -1);
    if (digit < 0 || digit >= radix) return std::nullopt;
    // Anything above 2^32 fails later; saturating keeps long inputs from overflowing.
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 40);
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view host) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t dot = host.find('.', start);
    // Every dot yields a part, so "a..b" gives an empty middle part and "a." an empty last one;
    // the vector is never empty.
    parts.push_back(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  // A single trailing dot is dropped before the test, so "1.2.3.4." counts, while "." alone does
  // not.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // An all-digit label counts even when too large for an address; parse_ipv4 then fails and the
  // host fails with it, so the label does not pass as a domain.
  if (!last.empty() && std::ranges::all_of(last, is_ascii_digit)) return true;
  // Also catches labels such as "0x1f" or "07"; "0x" counts too, since it parses as 0.
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<std::uint64_t> number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  // Every part but the last must fit in one byte; the last fills the bytes that are left and must
  // stay below 2^(8*(5-n)), so with two parts it may reach 2^24 - 1.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// ---- IPv6 -------------------------------------------------------------------

// The dotted IPv4 end of an IPv6 address, written into the two pieces from `piece` on.
bool parse_ipv4_tail(std::string_view text, std::array<std::uint16_t, 8>& address, std::size_t& piece) {
  int numbers_seen = 0;
  std::size_t p = 0;
  while (p < text.size()) {
    if (numbers_seen > 0) {
      if (text[p] != '.' || numbers_seen >= 4) return false;
      ++p;
    }
    if (p >= text.size() || !is_ascii_digit(text[p])) return false;
    std::optional<unsigned> part;
    for (; p < text.size() && is_ascii_digit(text[p]); ++p) {
      if (part == 0u) return false;  // no leading zero
      part = (part ? *part * 10 : 0) + static_cast<unsigned>(text[p] - '0');
      if (*part > 255) return false;
    }
    address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) ++piece;
  }
  return numbers_seen == 4;
}

// Moves the pieces written after "::" (from `compress` up to `end`) to the address's end,
// leaving zeros where "::" stood.
void move_after_compressed_zeros(std::array<std::uint16_t, 8>& address, std::size_t compress, std::size_t end) {
  std::size_t swaps = end - compress;
  // Walks down from the last slot, swapping each written piece into the highest free one: for
  // "1::2", compress is 1 and end is 2, so the 2 moves to slot 7 and slot 1 takes the zero that
  // was there.
  for (std::size_t piece = 7; piece != 0 && swaps > 0; --piece, --swaps) {
    std::swap(address[piece], address[compress + swaps - 1]);
  }
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view text) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // Past the end, at returns '\0', so lookahead such as at(p + 1) needs no bound check.
  auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  auto end = [&] { return p >= text.size(); };
  // A leading colon must be "::"; piece 0 stays zero and compress becomes 1, so for "::1" the 1 is
  // read into slot 1 and then moved to slot 7.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (!end()) {
    if (piece == 8) return std::nullopt;
    // The colon after a piece is consumed below, so a colon met here is the second of a "::"; a
    // second "::" fails.
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits make a piece; a fifth leaves p on a hex digit, which then fails the
    // separator check below.
    while (length < 4 && !end() && is_hex_digit(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.' && !end()) {
      // The tail is reparsed from the start of the digits just read as hex; it needs two free
      // pieces, so piece may be at most 6.
      if (length == 0 || piece > 6 || !parse_ipv4_tail(text.substr(p - length), address, piece)) return std::nullopt;
      break;
    }
    if (!end() && at(p) == ':') {
      ++p;
      // A single trailing colon, as in "1:", fails.
      if (end()) return std::nullopt;
    } else if (!end()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  // Without "::" all eight pieces must be given.
  if (!compress && piece != 8) return std::nullopt;
  if (compress) move_after_compressed_zeros(address, *compress, piece);
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces becomes "::".
  std::optional<std::size_t> compress;
  // best starts at 1, so only runs of two or more count, and the strict > keeps the first of equal
  // runs: [1,0,0,2,0,0,3,4] compresses at index 1.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    if (run > best) {
      best = run;
      compress = i;
    }
    i += run ? run : 1;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    // After the "::" each following zero piece is skipped, so 2001:db8:0:0:0:0:0:1 prints as
    // "[2001:db8::1]".
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // At index 0 both colons are written here; elsewhere the previous piece has already added
      // one.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    // Lower-case hex without leading zeros, with "0" for a zero piece.
    for (unsigned v = address[i]; v || piece.empty(); v >>= 4) piece.insert(piece.begin(), kHex[v & 0xF]);
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// ---- domains ----------------------------------------------------------------

// UTS #46 with the URL Standard's options: hyphen and length rules off, bidi and joiner
// rules on, non-transitional.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  // Opened on first use and shared by later calls; a null handle makes every call fail at the
  // check below.
  static UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                               UIDNA_NONTRANSITIONAL_TO_UNICODE,
                           &status);
  }();
  // Flags for empty or overlong labels and names and for hyphen placement are ignored; any other
  // flagged error rejects the domain.
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                     UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (!idna) return std::nullopt;
  // Four bytes per input byte plus slack is the first guess; on overflow ICU reports the length it
  // needs, the buffer is resized to that and the call runs again.
  std::string out(domain.size() * 4 + 64, '\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    // An empty result also fails.
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0 || length == 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  // Covers every C0 control and the space (c <= 0x20), DEL, and the listed ASCII signs.
  return c <= 0x20 || c == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

std::optional<std::string> parse_host(std::string_view text) {
  if (text.starts_with('[')) {
    if (!text.ends_with(']')) return std::nullopt;
    // The brackets are stripped before parsing and restored by serialize_ipv6, so "[0:0::1]"
    // becomes "[::1]".
    auto address = parse_ipv6(text.substr(1, text.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  // Percent-decoding comes first, so "ex%41mple.com" maps to "example.com"; a decoded sign such as
  // "%2F" is then rejected, either by ICU or by the check below.
  std::optional<std::string> ascii = domain_to_ascii(percent_decode(text));
  if (!ascii || std::ranges::any_of(*ascii, [](char c) { return is_forbidden_domain_code_point(c); })) {
    return std::nullopt;
  }
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// ---- paths ------------------------------------------------------------------

bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }

// Any mix of '.' and "%2e" in either case counts, so ".%2E" is a double dot.
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
         equals_ignoring_ascii_case(s, "%2e%2e");
}

std::string serialize_path(std::string_view text) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  // One leading slash or backslash opens the path; any further slash starts an empty segment, so
  // "//a" keeps an empty first segment.
  if (!text.empty() && is_slash(text[0])) start = 1;
  for (;;) {
    std::size_t stop = text.find_first_of("/\\", start);
    bool last = stop == std::string_view::npos;
    std::string_view segment = text.substr(start, last ? stop : stop - start);
    // ".." drops the last kept segment (none at the root), and when it ends the path it leaves an
    // empty one so the result ends in '/': "/a/b/.." gives "/a/".
    if (is_double_dot(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      std::string encoded;
      append_encoded(encoded, segment, EncodeSet::path);
      segments.push_back(std::move(encoded));
    }
    if (last) break;
    start = stop + 1;
  }
  std::string out;
  // The last segment always adds an entry, so the path is never empty: an empty input gives "/".
  for (const std::string& segment : segments) out += '/' + segment;
  return out;
}

// ---- the whole address ------------------------------------------------------

std::string clean_input(std::string_view input) {
  // Every byte up to 0x20 is trimmed from both ends; tab, line feed and carriage return are then
  // removed from the middle as well.
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// "http" or "https" from the front of `rest`, which then starts after the colon.
std::optional<std::string> take_special_scheme(std::string_view& rest) {
  std::size_t colon = rest.find(':');
  // Needs a letter first and a non-empty name before the colon; input with no colon and every
  // scheme other than http or https, in any letter case, is refused.
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(rest[0])) return std::nullopt;
  std::string scheme = ascii_lowered(rest.substr(0, colon));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  rest.remove_prefix(colon + 1);
  return scheme;
}

// "user:password@" percent-encoded, without the parts that are empty.
std::string serialize_userinfo(std::string_view userinfo) {
  // The first colon splits name from password, so any later colons stay in the password, where the
  // encode set escapes them.
  std::size_t split = userinfo.find(':');
  std::string username;
  std::string password;
  append_encoded(username, userinfo.substr(0, split), EncodeSet::userinfo);
  if (split != std::string_view::npos) append_encoded(password, userinfo.substr(split + 1), EncodeSet::userinfo);
  if (username.empty() && password.empty()) return "";
  return username + (password.empty() ? "" : ":" + password) + "@";
}

// The colon before the port: the first one outside an IPv6 address's brackets.
std::size_t port_colon(std::string_view authority) {
  bool in_brackets = false;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    // Brackets are tracked so an IPv6 address's own colons are skipped: in "[::1]:8080" the colon
    // at index 5 is chosen.
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) return i;
  }
  return std::string_view::npos;
}

// ":port", or nothing for an empty port or the scheme's default; nullopt for no number.
std::optional<std::string> serialize_port(std::string_view digits, std::string_view scheme) {
  // An empty digit string passes here and gives no port, and any non-digit fails; the limit is
  // checked after each digit, so long strings cannot overflow.
  if (!std::ranges::all_of(digits, is_ascii_digit)) return std::nullopt;
  std::uint64_t port = 0;
  for (char c : digits) {
    port = port * 10 + static_cast<unsigned>(c - '0');
    if (port > 65535) return std::nullopt;
  }
  const std::uint64_t default_port = scheme == "http" ? 80 : 443;
  if (digits.empty() || port == default_port) return std::string();
  return ":" + std::to_string(port);
}

std::optional<std::string> serialize_host_and_port(std::string_view authority, std::string_view scheme) {
  std::size_t colon = port_colon(authority);
  std::string_view host_text = authority.substr(0, colon);
  if (host_text.empty()) return std::nullopt;
  std::optional<std::string> host = parse_host(host_text);
  std::optional<std::string> port =
      colon == std::string_view::npos ? std::string() : serialize_port(authority.substr(colon + 1), scheme);
  if (!host || !port) return std::nullopt;
  return *host + *port;
}

// The path, query and fragment after the host.
std::string serialize_path_query_fragment(std::string_view rest) {
  // The fragment is cut off first, so a '?' after the '#' stays in the fragment.
  std::size_t fragment_start = rest.find('#');
  std::string_view before_fragment = rest.substr(0, fragment_start);
  std::size_t query_start = before_fragment.find('?');
  std::string out = serialize_path(before_fragment.substr(0, query_start));
  if (query_start != std::string_view::npos) {
    out += '?';
    append_encoded(out, before_fragment.substr(query_start + 1), EncodeSet::special_query);
  }
  if (fragment_start != std::string_view::npos) {
    out += '#';
    append_encoded(out, rest.substr(fragment_start + 1), EncodeSet::fragment);
  }
  return out;
}

}  // namespace

std::optional<std::string> serialize_http_url(std::string_view raw) {
  const std::string input = clean_input(raw);
  std::string_view rest = input;
  std::optional<std::string> scheme = take_special_scheme(rest);
  if (!scheme) return std::nullopt;
  while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);

  std::size_t authority_end = std::min(rest.find_first_of("/\\?#"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  rest.remove_prefix(authority_end);
  std::string userinfo;
  // The last '@' ends the user information; earlier ones are escaped as "%40" by the userinfo set.
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    userinfo = serialize_userinfo(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  std::optional<std::string> host_and_port = serialize_host_and_port(authority, *scheme);
  if (!host_and_port) return std::nullopt;
  return *scheme + "://" + userinfo + *host_and_port + serialize_path_query_fragment(rest);
}

std::optional<std::string> http_url_host(std::string_view input) {
  std::optional<std::string> url = serialize_http_url(input);
  if (!url) return std::nullopt;
  // The written form always has "://" and a path after the authority, and any "@" of the
  // user information percent-encoded but the last.
  std::string_view authority = std::string_view(*url).substr(url->find("://") + 3);
  authority = authority.substr(0, authority.find('/'));
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // port_colon skips the colons inside IPv6 brackets, so "[::1]:8080" yields "[::1]".
  return std::string(authority.substr(0, port_colon(authority)));
}

}  // namespace glimmerleaf
