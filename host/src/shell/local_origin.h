#pragma once
// The origin the shell serves the embedded page from. It must be the same on every
// start: the page's local storage belongs to it.
#include <string>
#include <string_view>

namespace glimmerleaf::shell {

inline constexpr std::string_view kLocalScheme = "glimmerleaf";
inline constexpr std::string_view kLocalOrigin = "glimmerleaf://localhost";

// The address of a page path such as "index.html" under the local origin.
inline std::string local_url(std::string_view path) {
  return std::string(kLocalOrigin) + "/" + std::string(path);
}

// True for addresses of the local origin only: the scheme and host must match exactly,
// so "glimmerleaf://localhost.evil/" is not ours.
inline bool is_local_url(std::string_view url) {
  if (!url.starts_with(kLocalOrigin)) return false;
  std::string_view rest = url.substr(kLocalOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace glimmerleaf::shell
