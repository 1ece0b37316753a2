#pragma once
// Addresses as the WHATWG URL Standard parses and writes them, for the http and https
// schemes only: the relay shows the parsed form in its error texts and sends it.
#include <optional>
#include <string>
#include <string_view>

namespace glimmerleaf {

// The serialisation of `input` parsed as an http or https URL without a base, or
// nullopt when the parser fails (or the scheme is another one).
std::optional<std::string> serialize_http_url(std::string_view input);

// The host of `input` parsed the same way, as the Standard writes it: a domain in lower
// case, an IPv4 address in four decimal numbers, an IPv6 address compressed in brackets.
std::optional<std::string> http_url_host(std::string_view input);

}  // namespace glimmerleaf
