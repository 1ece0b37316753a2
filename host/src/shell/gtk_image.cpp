/*
 * Copies the RGBA pixels into a GdkPixbuf with alpha, 8-bit channels and rows of width×4 bytes; a
 * zero or negative size gives null.
 */
#include "shell/gtk_backend.h"

namespace glimmerleaf::shell::gtk {

GdkPixbuf* pixbuf_from_image(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0) return nullptr;
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                image.height, image.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace glimmerleaf::shell::gtk
