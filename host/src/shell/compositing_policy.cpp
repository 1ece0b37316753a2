#include "shell/compositing_policy.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace glimmerleaf::shell {

namespace {

bool switch_set(const char* value) { return value && std::strcmp(value, "0") != 0; }

bool contains_ignoring_case(std::string_view text, std::string_view part) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// "llvm" alone would also match hardware drivers that compile their shaders with LLVM.
constexpr std::array<std::string_view, 4> kSoftwareRenderers = {"llvmpipe", "softpipe", "swrast",
                                                                 "software rasterizer"};

// The first release series whose view without layers replaces a repainted region instead of
// blending the new pixels over the old ones.
constexpr WebKitVersion kTranslucentRepaintsKept{2, 54};

bool at_least(WebKitVersion version, WebKitVersion least) {
  return version.major != least.major ? version.major > least.major : version.minor >= least.minor;
}

}  // namespace

bool compositing_chosen_by_user(const char* disable_value, const char* force_value) {
  return switch_set(disable_value) || switch_set(force_value);
}

bool is_software_renderer(std::string_view gl_renderer) {
  return std::any_of(kSoftwareRenderers.begin(), kSoftwareRenderers.end(),
                     [&](std::string_view software) { return contains_ignoring_case(gl_renderer, software); });
}

RenderingChoice rendering_choice_for(std::optional<std::string_view> gl_renderer,
                                     WebKitVersion webkit) {
  if (!gl_renderer || !is_software_renderer(*gl_renderer)) return {};
  if (at_least(webkit, kTranslucentRepaintsKept)) return {CompositingPolicy::never, false};
  return {CompositingPolicy::webkit_default, true};
}

}  // namespace glimmerleaf::shell
