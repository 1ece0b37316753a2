// The GL renderer string of the X display, asked once at start through EGL, the GL interface
// WebKit uses on it.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

#include "shell/gtk_backend.h"

namespace glimmerleaf::shell::gtk {

namespace {

constexpr EGLenum kGlRenderer = 0x1F01;  // GL_RENDERER, without the GL headers
using GetString = const unsigned char* (*)(EGLenum);

bool has_extension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
    const bool starts = at == list || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

EGLDisplay x11_egl_display(Display* x_display) {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_extension(client, "EGL_KHR_platform_x11") && !has_extension(client, "EGL_EXT_platform_x11")) {
    return EGL_NO_DISPLAY;
  }
  auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_platform_display) return EGL_NO_DISPLAY;
  return get_platform_display(EGL_PLATFORM_X11_KHR, x_display, nullptr);
}

}  // namespace

std::optional<std::string> gl_renderer(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  EGLDisplay egl = x11_egl_display(gdk_x11_display_get_xdisplay(display));
  // Left initialised: WebKit's own display on this X connection is the same one, and
  // terminating it would only make WebKit load the driver again.
  if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, nullptr, nullptr)) return std::nullopt;
  const char* extensions = eglQueryString(egl, EGL_EXTENSIONS);
  if (!has_extension(extensions, "EGL_KHR_surfaceless_context") ||
      !(has_extension(extensions, "EGL_KHR_no_config_context") ||
        has_extension(extensions, "EGL_MESA_configless_context")) ||
      !eglBindAPI(EGL_OPENGL_ES_API)) {
    return std::nullopt;
  }
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(egl, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return std::nullopt;
  std::optional<std::string> renderer;
  if (eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
    if (const unsigned char* text = get_string ? get_string(kGlRenderer) : nullptr) {
      renderer = reinterpret_cast<const char*>(text);
    }
    eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(egl, context);
  return renderer;
}

}  // namespace glimmerleaf::shell::gtk
