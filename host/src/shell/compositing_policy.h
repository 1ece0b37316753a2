#pragma once
// How the web view draws its page where the GL draws on the CPU (Mesa's llvmpipe, as on most
// virtual machines and remote desktops): there every frame WebKit composites or paints through
// the GL costs the web process many times what painting on the CPU costs. Toolkit-free: the
// GTK backend asks the GL for its renderer and applies the choice.
#include <optional>
#include <string_view>

namespace glimmerleaf::shell {

enum class CompositingPolicy {
  webkit_default,  // WebKit's own choice: accelerated compositing where a GL is there
  never,           // the page painted on the CPU into one picture, without layers on the GL
};

struct WebKitVersion {
  unsigned major = 0;
  unsigned minor = 0;
};

struct RenderingChoice {
  CompositingPolicy compositing = CompositingPolicy::webkit_default;
  // The layers' contents painted by Skia on the CPU instead of through the GL; the layers
  // are still composited on the GL, each frame on the CPU, so the backend also leaves out
  // what would be worked out again at every frame for no visible gain: backdrop filters, and
  // layers of their own for scrolling boxes.
  bool paint_on_cpu = false;

  friend bool operator==(const RenderingChoice&, const RenderingChoice&) = default;
};

// WebKit's own switches, WEBKIT_DISABLE_COMPOSITING_MODE and WEBKIT_FORCE_COMPOSITING_MODE,
// count as set, as WebKit counts them, with any value but "0"; a null value is unset. The
// user's switch then decides, and the GL need not be asked.
bool compositing_chosen_by_user(const char* disable_value, const char* force_value);

// Mesa's CPU renderers, also behind a layer such as zink.
bool is_software_renderer(std::string_view gl_renderer);

// A software GL gets no accelerated compositing from a WebKit whose picture without layers
// keeps a translucent page translucent; an older one blends each repaint over the last, so
// the see-through window would thicken at every page turn, and it keeps its layers but
// paints them on the CPU. No GL to ask (none) or a hardware GL leaves WebKit's default.
RenderingChoice rendering_choice_for(std::optional<std::string_view> gl_renderer,
                                     WebKitVersion webkit);

}  // namespace glimmerleaf::shell
