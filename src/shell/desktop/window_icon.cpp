/*
 * Paints the icon with cairo and hands it back as a pixbuf. The shapes are laid down back to
 * front, each one covering what lies beneath it: square, document, text bars, disc, check mark.
 * Coordinates are in a 128-unit box, which a single scale call shrinks to the 32-pixel surface.
 */
#include "shell/desktop/window_icon.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <cmath>

namespace ledgora::shell {
namespace {

// Draws only the four corner arcs; cairo joins each arc to the current point with a straight line,
// and those lines become the sides.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

}  // namespace

GdkPixbuf* make_window_icon() {
  constexpr int kSize = 32;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, kSize / 128.0, kSize / 128.0);  // drawn on the logo's 128×128 box

  cairo_pattern_t* teal = cairo_pattern_create_linear(0, 0, 128, 128);
  cairo_pattern_add_color_stop_rgb(teal, 0, 0x0D / 255.0, 0x73 / 255.0, 0x77 / 255.0);
  cairo_pattern_add_color_stop_rgb(teal, 1, 0x09 / 255.0, 0x54 / 255.0, 0x56 / 255.0);
  rounded_rect(cr, 0, 0, 128, 128, 28);
  cairo_set_source(cr, teal);
  cairo_fill(cr);
  // The context holds its own reference to the source pattern, so this one can be dropped.
  cairo_pattern_destroy(teal);

  rounded_rect(cr, 32, 22, 64, 76, 8);  // the document
  cairo_set_source_rgb(cr, 0xF7 / 255.0, 0xFB / 255.0, 0xFA / 255.0);
  cairo_fill(cr);
  const double bars[][2] = {{40, 0.85}, {30, 0.55}, {22, 0.4}};
  // The bars start 14 units apart, at y 40, 54 and 68, each shorter and fainter than the last.
  for (int i = 0; i < 3; ++i) {
    cairo_rectangle(cr, 42, 40 + i * 14, bars[i][0], 6);
    cairo_set_source_rgba(cr, 0x0D / 255.0, 0x73 / 255.0, 0x77 / 255.0, bars[i][1]);
    cairo_fill(cr);
  }
  cairo_arc(cr, 92, 92, 16, 0, 2 * M_PI);  // the amber disc with its check mark
  cairo_set_source_rgb(cr, 0xE8 / 255.0, 0xA8 / 255.0, 0x38 / 255.0);
  cairo_fill(cr);
  cairo_move_to(cr, 85, 92);
  cairo_line_to(cr, 90, 97);
  cairo_line_to(cr, 99, 87);
  cairo_set_line_width(cr, 4);
  cairo_set_source_rgb(cr, 0x06 / 255.0, 0x3F / 255.0, 0x42 / 255.0);
  cairo_stroke(cr);

  cairo_destroy(cr);
  // The pixbuf gets its own copy of the pixels, so the surface can go right after.
  GdkPixbuf* icon = gdk_pixbuf_get_from_surface(surface, 0, 0, kSize, kSize);
  cairo_surface_destroy(surface);
  return icon;
}

}  // namespace ledgora::shell
