/*
 * Draws images with cairo onto an ARGB32 canvas and writes them out as PNG files. `Canvas` owns a
 * surface and a context, and its shape, gradient, text and glyph methods all paint through that
 * one context. Glyphs are drawn on a 16-unit square, which `glyph` translates and scales to the
 * requested size. Message icons are drawn on a 32-unit square, which `message_icon` scales to the
 * canvas size. `save_png` turns cairo's premultiplied pixels into straight RGBA and writes them
 * with libpng's simplified API.
 */
#include "art.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kv::art {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The face used for all text measuring and drawing.
constexpr const char* kFace = "Liberation Sans";

// Glyphs are described on a 16-unit square; `u` strokes at one unit.
void stroke_units(cairo_t* cr, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// Reads the values as x,y pairs and ignores a trailing odd value. The path is left open, so
// callers close it or leave it as a polyline.
void poly(cairo_t* cr, std::initializer_list<double> xy) {
  auto p = xy.begin();
  cairo_move_to(cr, p[0], p[1]);
  for (size_t i = 2; i + 1 < xy.size(); i += 2) cairo_line_to(cr, p[i], p[i + 1]);
}

// Draws the sheet with its top-right corner cut from (10,1.5) to (13,4.5), then the fold.
void document(cairo_t* cr) {
  poly(cr, {3.5, 1.5, 10, 1.5, 13, 4.5, 13, 14.5, 3.5, 14.5});
  cairo_close_path(cr);
  stroke_units(cr, 1.2);
  poly(cr, {10, 1.5, 10, 4.5, 13, 4.5});
  stroke_units(cr, 1);
}

// The closed folder is only filled. The open one is filled and then outlined in the same colour,
// which thickens its edge.
void folder(cairo_t* cr, bool open) {
  poly(cr, {1.5, 3, 6, 3, 7.5, 4.5, 14.5, 4.5, 14.5, 13.5, 1.5, 13.5});
  cairo_close_path(cr);
  if (open) {
    cairo_fill_preserve(cr);
    stroke_units(cr, 1);
  } else {
    cairo_fill(cr);
  }
}

// A vertical arrow from `from` to its head at `to` (down when to > from).
void arrow_vertical(cairo_t* cr, double cx, double from, double to, double head) {
  cairo_move_to(cr, cx, from);
  cairo_line_to(cr, cx, to);
  stroke_units(cr, 1.8);
  const double back = to > from ? -head : head;
  poly(cr, {cx - head, to + back, cx, to, cx + head, to + back});
  stroke_units(cr, 1.8);
}

// A hand-held scanner in profile in the lower half, its nose to the left:
// the head, then the grip under its back.
void scanner(cairo_t* cr) {
  // The head runs from x 1.5 to 14.5 and y 9 to 12.6. The grip then slants down from under its
  // right end.
  rounded_path(cr, 1.5, 9, 13, 3.6, 1.5);
  cairo_fill(cr);
  poly(cr, {8.6, 12, 12, 12, 13, 15.6, 10, 15.6});
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Lines of text on a sheet: from x0 to x1 at each y, the last one shorter
// (to `last_x1`).
void text_lines(cairo_t* cr, double x0, double x1, std::initializer_list<double> ys, double last_x1) {
  for (const double* y = ys.begin(); y != ys.end(); ++y) {
    cairo_move_to(cr, x0, *y);
    cairo_line_to(cr, y + 1 == ys.end() ? last_x1 : x1, *y);
  }
  stroke_units(cr, 0.9);
}

// A chevron points left at (2.5,7.5), and then a curve leaves near its tip and bends down to the
// lower right.
void back_arrow(cairo_t* cr) {
  poly(cr, {6.5, 3.5, 2.5, 7.5, 6.5, 11.5});
  stroke_units(cr, 1.8);
  cairo_move_to(cr, 3, 7.5);
  cairo_curve_to(cr, 10, 7.5, 14, 8.5, 13.5, 13.5);
  stroke_units(cr, 1.8);
}

// Each case paints with whatever source colour is current. Transforms set here, such as Redo's
// mirror, are undone by the restore in `Canvas::glyph`.
void draw_glyph(cairo_t* cr, Glyph g) {
  switch (g) {
    case Glyph::Folder: folder(cr, false); break;
    case Glyph::FolderOpen:
      folder(cr, false);
      // A translucent white flap laid over the filled folder makes it read as open.
      cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
      poly(cr, {3.5, 13.5, 5.5, 7, 15.5, 7, 13.5, 13.5});
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    case Glyph::Document:
      document(cr);
      text_lines(cr, 5.5, 11, {7.0, 9.5, 12.0}, 11);
      break;
    case Glyph::ConfigDocument:
      document(cr);
      // Three rules with a dot on two of them, like slider settings.
      for (double y : {7.0, 10.0, 13.0}) {
        cairo_move_to(cr, 5.5, y);
        cairo_line_to(cr, 11, y);
      }
      stroke_units(cr, 0.8);
      cairo_arc(cr, 8, 7, 1.2, 0, 2 * kPi);
      cairo_arc(cr, 9.5, 10, 1.2, 0, 2 * kPi);
      cairo_fill(cr);
      break;
    case Glyph::InfoDocument:
      document(cr);
      cairo_arc(cr, 8.2, 6.5, 1, 0, 2 * kPi);
      cairo_fill(cr);
      cairo_move_to(cr, 8.2, 8.8);
      cairo_line_to(cr, 8.2, 12.5);
      stroke_units(cr, 1.6);
      break;
    case Glyph::Package:
    case Glyph::Box:
      poly(cr, {8, 1.5, 14.5, 4.5, 14.5, 11.5, 8, 14.5, 1.5, 11.5, 1.5, 4.5});
      cairo_close_path(cr);
      stroke_units(cr, 1.3);
      poly(cr, {1.5, 4.5, 8, 7.5, 14.5, 4.5});
      cairo_move_to(cr, 8, 7.5);
      cairo_line_to(cr, 8, 14.5);
      stroke_units(cr, 1.1);
      break;
    case Glyph::Keyboard:
      rounded_path(cr, 1, 4, 14, 9, 1.5);
      stroke_units(cr, 1.2);
      // Two rows of five keys on a 2.2-unit pitch, with a space bar beneath.
      for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 5; ++k) cairo_rectangle(cr, 2.8 + k * 2.2, 5.7 + row * 2.3, 1.3, 1.3);
      cairo_rectangle(cr, 4.5, 10.5, 7, 1.3);
      cairo_fill(cr);
      break;
    case Glyph::Drive:
      rounded_path(cr, 1.5, 5, 13, 7, 1.5);
      stroke_units(cr, 1.2);
      cairo_arc(cr, 12, 8.5, 0.9, 0, 2 * kPi);
      cairo_fill(cr);
      break;
    // The same scanner in both; only the arrow's direction differs.
    case Glyph::WriteToScanner:
      scanner(cr);
      arrow_vertical(cr, 5.5, 1, 7.2, 2.6);
      break;
    case Glyph::ReadFromScanner:
      scanner(cr);
      arrow_vertical(cr, 5.5, 7.2, 1, 2.6);
      break;
    case Glyph::Chip:
      rounded_path(cr, 4, 4, 8, 8, 1);
      stroke_units(cr, 1.3);
      // Three pins leave each side at 6, 8 and 10.
      for (double t : {6.0, 8.0, 10.0}) {
        cairo_move_to(cr, t, 1.5), cairo_line_to(cr, t, 4);
        cairo_move_to(cr, t, 12), cairo_line_to(cr, t, 14.5);
        cairo_move_to(cr, 1.5, t), cairo_line_to(cr, 4, t);
        cairo_move_to(cr, 12, t), cairo_line_to(cr, 14.5, t);
      }
      stroke_units(cr, 1);
      poly(cr, {8, 5.8, 10.2, 8.4, 8.9, 8.4, 8.9, 10.3, 7.1, 10.3, 7.1, 8.4, 5.8, 8.4});
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    case Glyph::Upgrade:
      cairo_move_to(cr, 8, 13), cairo_line_to(cr, 8, 3.5);
      stroke_units(cr, 2.4);
      poly(cr, {3.8, 7.5, 8, 3, 12.2, 7.5});
      stroke_units(cr, 2.4);
      cairo_move_to(cr, 3, 14.2), cairo_line_to(cr, 13, 14.2);
      stroke_units(cr, 1.6);
      break;
    case Glyph::Wrench:
      cairo_move_to(cr, 3, 13);
      cairo_line_to(cr, 9, 7);
      stroke_units(cr, 2.6);
      cairo_arc(cr, 10.5, 5.5, 3.6, 0, 2 * kPi);
      cairo_fill(cr);
      // The CLEAR operator punches the jaw notch through to transparency, erasing whatever was
      // already painted beneath, not just the wrench.
      cairo_save(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_rectangle(cr, 10.6, 1, 2.2, 4.2);
      cairo_fill(cr);
      cairo_restore(cr);
      break;
    case Glyph::Info:
      cairo_arc(cr, 8, 8, 6.8, 0, 2 * kPi);
      stroke_units(cr, 1.3);
      cairo_arc(cr, 8, 4.9, 1.1, 0, 2 * kPi);
      cairo_fill(cr);
      cairo_move_to(cr, 8, 7.4);
      cairo_line_to(cr, 8, 11.8);
      stroke_units(cr, 1.9);
      break;
    case Glyph::Help:
      cairo_arc(cr, 8, 8, 6.8, 0, 2 * kPi);
      stroke_units(cr, 1.3);
      // The arc sweeps from a little past the left side, over the top and round the right, and
      // then a line drops to the stem at y 9.6.
      cairo_arc(cr, 8, 6.3, 2.2, kPi * 1.05, kPi * 2.35);
      cairo_line_to(cr, 8, 9.6);
      stroke_units(cr, 1.6);
      cairo_arc(cr, 8, 11.9, 1, 0, 2 * kPi);
      cairo_fill(cr);
      break;
    case Glyph::Minimise:
      cairo_move_to(cr, 4, 11);
      cairo_line_to(cr, 12, 11);
      stroke_units(cr, 2);
      break;
    case Glyph::Close:
    case Glyph::Cross:
      cairo_move_to(cr, 4.5, 4.5), cairo_line_to(cr, 11.5, 11.5);
      cairo_move_to(cr, 11.5, 4.5), cairo_line_to(cr, 4.5, 11.5);
      stroke_units(cr, 2);
      break;
    case Glyph::Pencil:
      poly(cr, {11, 2, 14, 5, 6, 13, 2.5, 13.5, 3, 10});
      cairo_close_path(cr);
      stroke_units(cr, 1.3);
      cairo_move_to(cr, 9.5, 3.5), cairo_line_to(cr, 12.5, 6.5);
      stroke_units(cr, 1);
      break;
    case Glyph::Download:
      arrow_vertical(cr, 8, 1.5, 10.5, 3);
      cairo_move_to(cr, 2.5, 11), cairo_line_to(cr, 2.5, 14), cairo_line_to(cr, 13.5, 14),
          cairo_line_to(cr, 13.5, 11);
      stroke_units(cr, 1.6);
      break;
    case Glyph::Back:
    case Glyph::Undo:
      back_arrow(cr);
      break;
    case Glyph::Redo:
      // Translating by 16 and then scaling x by -1 maps x to 16 - x, which mirrors the Back arrow.
      cairo_translate(cr, 16, 0);
      cairo_scale(cr, -1, 1);
      back_arrow(cr);
      break;
    case Glyph::Tick:
      poly(cr, {3, 8.5, 6.5, 12, 13, 4.5});
      stroke_units(cr, 2.2);
      break;
    case Glyph::Hourglass:
      poly(cr, {4, 2, 12, 2, 8, 8, 12, 14, 4, 14, 8, 8});
      cairo_close_path(cr);
      stroke_units(cr, 1.3);
      poly(cr, {5.5, 13, 10.5, 13, 8, 10.5});
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    case Glyph::Plug:
      cairo_move_to(cr, 6, 1.5), cairo_line_to(cr, 6, 5);
      cairo_move_to(cr, 10, 1.5), cairo_line_to(cr, 10, 5);
      stroke_units(cr, 1.4);
      rounded_path(cr, 3.5, 5, 9, 5, 1.5);
      cairo_fill(cr);
      cairo_move_to(cr, 8, 10), cairo_line_to(cr, 8, 14.5);
      stroke_units(cr, 1.6);
      break;
    case Glyph::Light:
      cairo_arc(cr, 8, 6.5, 4.5, 0, 2 * kPi);
      cairo_fill(cr);
      cairo_rectangle(cr, 6, 11.5, 4, 2.5);
      cairo_fill(cr);
      break;
    case Glyph::Buzzer:
      poly(cr, {2, 6, 5, 6, 9, 2.5, 9, 13.5, 5, 10, 2, 10});
      cairo_close_path(cr);
      cairo_fill(cr);
      cairo_arc(cr, 9, 8, 3.5, -kPi / 4, kPi / 4);
      // A new sub-path keeps the second arc from being joined to the first by a straight line.
      cairo_new_sub_path(cr);
      cairo_arc(cr, 9, 8, 6, -kPi / 4, kPi / 4);
      stroke_units(cr, 1.2);
      break;
    case Glyph::Gear:
      // Eight teeth 45 degrees apart, each a radial stroke from radius 4.5 to 7.
      for (int k = 0; k < 8; ++k) {
        const double a = k * kPi / 4;
        cairo_move_to(cr, 8 + 4.5 * std::cos(a), 8 + 4.5 * std::sin(a));
        cairo_line_to(cr, 8 + 7 * std::cos(a), 8 + 7 * std::sin(a));
      }
      stroke_units(cr, 2.2);
      cairo_arc(cr, 8, 8, 4.6, 0, 2 * kPi);
      // The inner circle runs the other way, so under cairo's default winding fill rule it leaves
      // a hole.
      cairo_arc_negative(cr, 8, 8, 2, 2 * kPi, 0);
      cairo_fill(cr);
      break;
    case Glyph::InfoMark:
      cairo_arc(cr, 8, 3.6, 1.5, 0, 2 * kPi);
      cairo_fill(cr);
      cairo_move_to(cr, 8, 7), cairo_line_to(cr, 8, 13.5);
      stroke_units(cr, 2.6);
      break;
    case Glyph::Exclamation:
      cairo_move_to(cr, 8, 2.5), cairo_line_to(cr, 8, 9.5);
      stroke_units(cr, 2.6);
      cairo_arc(cr, 8, 13, 1.5, 0, 2 * kPi);
      cairo_fill(cr);
      break;
    case Glyph::QuestionMark:
      cairo_arc(cr, 8, 5.5, 3.2, kPi * 1.05, kPi * 2.4);
      cairo_line_to(cr, 8, 9.8);
      stroke_units(cr, 2.3);
      cairo_arc(cr, 8, 13.3, 1.4, 0, 2 * kPi);
      cairo_fill(cr);
      break;
    case Glyph::Save:
      poly(cr, {2, 2, 12, 2, 14, 4, 14, 14, 2, 14});
      cairo_close_path(cr);
      stroke_units(cr, 1.3);
      cairo_rectangle(cr, 5, 2, 6, 4);  // the shutter
      cairo_fill(cr);
      rounded_path(cr, 4.5, 9, 7, 5, 0.8);  // the label
      stroke_units(cr, 1);
      break;
    case Glyph::Play:
      poly(cr, {4, 2.5, 13.5, 8, 4, 13.5});
      cairo_close_path(cr);
      cairo_fill_preserve(cr);
      stroke_units(cr, 1.2);
      break;
    case Glyph::Printer:
      poly(cr, {4.5, 6, 4.5, 1.5, 11.5, 1.5, 11.5, 6});  // the sheet going in
      stroke_units(cr, 1.2);
      // The body, open at the bottom where the printed sheet comes out.
      poly(cr, {4.5, 11.5, 1.5, 11.5, 1.5, 6, 14.5, 6, 14.5, 11.5, 11.5, 11.5});
      stroke_units(cr, 1.3);
      cairo_move_to(cr, 3.5, 9.5), cairo_line_to(cr, 12.5, 9.5);
      stroke_units(cr, 1);
      poly(cr, {4.5, 9.5, 4.5, 14.5, 11.5, 14.5, 11.5, 9.5});
      stroke_units(cr, 1.2);
      cairo_move_to(cr, 6.3, 12.2), cairo_line_to(cr, 9.7, 12.2);
      stroke_units(cr, 0.9);
      cairo_arc(cr, 12.6, 7.9, 0.8, 0, 2 * kPi);
      cairo_fill(cr);
      break;
    case Glyph::Scissors:
      cairo_arc(cr, 4.6, 11.6, 2.3, 0, 2 * kPi);
      cairo_new_sub_path(cr);
      cairo_arc(cr, 11.4, 11.6, 2.3, 0, 2 * kPi);
      stroke_units(cr, 1.2);
      cairo_move_to(cr, 6.2, 9.9), cairo_line_to(cr, 11.5, 1.5);
      cairo_move_to(cr, 9.8, 9.9), cairo_line_to(cr, 4.5, 1.5);
      stroke_units(cr, 1.3);
      cairo_arc(cr, 8, 7, 0.9, 0, 2 * kPi);
      cairo_fill(cr);
      break;
    case Glyph::Copy:
      // The sheet behind shows only where the front one leaves it.
      poly(cr, {5.5, 11.5, 1.5, 11.5, 1.5, 1.5, 10, 1.5, 10, 4});
      stroke_units(cr, 1.2);
      poly(cr, {5.5, 4.5, 14.5, 4.5, 14.5, 14.5, 5.5, 14.5});
      cairo_close_path(cr);
      stroke_units(cr, 1.2);
      text_lines(cr, 7.8, 12.2, {7.5, 10.0, 12.5}, 10.5);
      break;
    case Glyph::Clipboard:
      rounded_path(cr, 2.5, 2.5, 11, 12, 1.5);
      stroke_units(cr, 1.2);
      rounded_path(cr, 5.3, 1, 5.4, 3.2, 1);
      cairo_fill(cr);
      text_lines(cr, 5, 11, {7.0, 9.5, 12.0}, 9);
      break;
    case Glyph::Magnifier:
      cairo_arc(cr, 6.5, 6.5, 4.4, 0, 2 * kPi);
      stroke_units(cr, 1.5);
      cairo_move_to(cr, 9.8, 9.8), cairo_line_to(cr, 14, 14);
      stroke_units(cr, 2.6);
      break;
    case Glyph::Exit:
      poly(cr, {9.5, 5, 9.5, 1.5, 2, 1.5, 2, 14.5, 9.5, 14.5, 9.5, 11});  // the door frame, open to the right
      stroke_units(cr, 1.3);
      cairo_move_to(cr, 5.5, 8), cairo_line_to(cr, 14.2, 8);
      stroke_units(cr, 1.7);
      poly(cr, {11.3, 5.1, 14.2, 8, 11.3, 10.9});
      stroke_units(cr, 1.7);
      break;
    case Glyph::Mark:
      // Barcode bars under a scanner's beam.
      for (auto [x, w] : {std::pair{2.0, 1.2}, {4.0, 0.6}, {5.4, 1.6}, {7.8, 0.6}, {9.2, 1.2}, {11.2, 0.6}, {12.6, 1.4}})
        cairo_rectangle(cr, x, 6, w, 8);
      cairo_fill(cr);
      cairo_move_to(cr, 1, 4), cairo_line_to(cr, 15, 4);
      stroke_units(cr, 1.2);
      break;
  }
}

}  // namespace

// Scales each 0 to 255 channel into cairo's 0 to 1 range.
void set_source(cairo_t* cr, Colour c) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// The radius is held between 0 and half the shorter side. For example, w 8, h 3 and r 5 give r
// 1.5, which makes round ends. The corners run clockwise from the top right on a new sub-path, so
// the shape can join a path already built.
void rounded_path(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::max(0.0, std::min({r, w / 2, h / 2}));
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// The caller owns the returned pattern and must destroy it.
cairo_pattern_t* vertical_gradient(double y0, double y1, Colour top, Colour bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r / 255.0, top.g / 255.0, top.b / 255.0, top.a / 255.0);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r / 255.0, bottom.g / 255.0, bottom.b / 255.0, bottom.a / 255.0);
  return p;
}

// Scales each colour channel and keeps alpha. For example, 200 by 0.72 gives 144.
Colour darker(Colour c, double by) {
  return {uint8_t(c.r * by), uint8_t(c.g * by), uint8_t(c.b * by), c.a};
}

// Moves each channel toward 255 by `t`, rounded. For example, 100 at 0.45 gives 100 + 69.75 + 0.5,
// which is 170.
Colour lighter(Colour c, double t) {
  auto mix = [t](uint8_t v) { return uint8_t(v + (255 - v) * t + 0.5); };
  return {mix(c.r), mix(c.g), mix(c.b), c.a};
}

// The surface and context live as long as the canvas. The destructor frees the context before the
// surface it draws on.
Canvas::Canvas(int w, int h)
    : w_(w), h_(h), surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr_(cairo_create(surface_)) {}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void Canvas::fill(Colour c) { rect(0, 0, w_, h_, c); }

void Canvas::rect(double x, double y, double w, double h, Colour c) {
  set_source(cr_, c);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_fill(cr_);
}

void Canvas::rounded(double x, double y, double w, double h, double radius, Colour c) {
  set_source(cr_, c);
  rounded_path(cr_, x, y, w, h, radius);
  cairo_fill(cr_);
}

// The rectangle is inset by half the line width, so the stroke stays inside x..x+w.
void Canvas::rounded_frame(double x, double y, double w, double h, double radius, Colour c, double width) {
  set_source(cr_, c);
  rounded_path(cr_, x + width / 2, y + width / 2, w - width, h - width, radius);
  cairo_set_line_width(cr_, width);
  cairo_stroke(cr_);
}

// The half-pixel offset centres the 1-pixel line on pixel centres, so it covers whole pixels.
void Canvas::frame(double x, double y, double w, double h, Colour c) {
  set_source(cr_, c);
  cairo_rectangle(cr_, x + 0.5, y + 0.5, w - 1, h - 1);
  cairo_set_line_width(cr_, 1);
  cairo_stroke(cr_);
}

void Canvas::vgradient(double x, double y, double w, double h, Colour top, Colour bottom) {
  cairo_pattern_t* p = vertical_gradient(y, y + h, top, bottom);
  cairo_set_source(cr_, p);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_fill(cr_);
  cairo_pattern_destroy(p);
}

void Canvas::rounded_vgradient(double x, double y, double w, double h, double radius, Colour top, Colour bottom) {
  cairo_pattern_t* p = vertical_gradient(y, y + h, top, bottom);
  cairo_set_source(cr_, p);
  rounded_path(cr_, x, y, w, h, radius);
  cairo_fill(cr_);
  cairo_pattern_destroy(p);
}

void Canvas::disc(double cx, double cy, double r, Colour c) {
  set_source(cr_, c);
  cairo_arc(cr_, cx, cy, r, 0, 2 * kPi);
  cairo_fill(cr_);
}

// Paints three layers: a dark rim, a 1-pixel bevel shading from lit to shade (reversed when
// pressed), and the inner face. Each radius shrinks with its inset so the curves stay parallel.
void Canvas::raised(double x, double y, double w, double h, double radius, Colour base, bool pressed) {
  rounded(x, y, w, h, radius, darker(base, 0.72));
  const Colour lit = lighter(base, 0.45), shade = darker(base, 0.8);
  rounded_vgradient(x + 1, y + 1, w - 2, h - 2, radius - 1, pressed ? shade : lit, pressed ? lit : shade);
  if (pressed) {
    rounded_vgradient(x + 2, y + 2, w - 4, h - 4, radius - 1.5, darker(base, 0.84), darker(base, 0.94));
  } else {
    rounded_vgradient(x + 2, y + 2, w - 4, h - 4, radius - 1.5, lighter(base, 0.12), darker(base, 0.9));
  }
}

// Leaves the face and size selected on the context, which `text` relies on when it draws right
// after measuring.
double Canvas::text_width(const std::string& utf8, double size, bool bold) {
  cairo_select_font_face(cr_, kFace, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr_, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr_, utf8.c_str(), &e);
  return e.x_advance;
}

// `align` 1 centres on x and 2 right-aligns, while any other value starts at x. `y` is the
// baseline, and x is rounded to a whole pixel. The final new_path drops the current point that
// show_text leaves behind.
void Canvas::text(double x, double y, const std::string& utf8, double size, Colour c, bool bold, int align) {
  const double w = text_width(utf8, size, bold);
  if (align == 1) x -= w / 2;
  if (align == 2) x -= w;
  set_source(cr_, c);
  cairo_move_to(cr_, std::round(x), y);
  cairo_show_text(cr_, utf8.c_str());
  cairo_new_path(cr_);
}

// Scales by size/16, so a size of 22 scales by 1.375. Save and restore keep the transform and
// source from leaking to later calls.
void Canvas::glyph(Glyph g, double x, double y, double size, Colour ink) {
  cairo_save(cr_);
  cairo_translate(cr_, x, y);
  cairo_scale(cr_, size / 16.0, size / 16.0);
  set_source(cr_, ink);
  cairo_new_path(cr_);
  draw_glyph(cr_, g);
  cairo_restore(cr_);
}

// Makes every row from `y` to the bottom fully transparent.
void Canvas::clear_from(int y) {
  cairo_save(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr_, 0, y, w_, h_ - y);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

// Returns false when libpng fails to write. The flush makes sure pending drawing has reached the
// pixel data before it is read.
bool Canvas::save_png(const std::string& path) const {
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // cairo keeps premultiplied native-endian ARGB; PNG wants straight RGBA.
  std::vector<uint8_t> rgba(size_t(w_) * h_ * 4);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      uint32_t v;
      std::memcpy(&v, data + size_t(y) * stride + size_t(x) * 4, 4);
      // The pixel is read as a native-endian 32-bit value, so alpha is always the top byte
      // whatever the byte order.
      const uint32_t a = v >> 24;
      uint8_t* o = &rgba[(size_t(y) * w_ + x) * 4];
      // Undoes premultiplication with rounding. For example, a 128 and c 64 give (16320 + 64) /
      // 128 = 128. Fully transparent pixels become 0.
      auto un = [a](uint32_t c) { return uint8_t(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0); };
      o[0] = un((v >> 16) & 0xFF);
      o[1] = un((v >> 8) & 0xFF);
      o[2] = un(v & 0xFF);
      o[3] = uint8_t(a);
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(w_);
  image.height = uint32_t(h_);
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 lets libpng work out the stride from the width and format.
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

namespace {

// On the 32-unit square: a dark rim of radius 15, a gradient disc of radius 14, and the mark in
// white, 22 units wide at (5,5).
void disc_icon(Canvas& c, Colour disc, Glyph mark) {
  c.disc(16, 16, 15, darker(disc, 0.78));
  cairo_t* cr = c.cr();
  cairo_pattern_t* g = vertical_gradient(2, 30, lighter(disc, 0.25), disc);
  cairo_arc(cr, 16, 16, 14, 0, 2 * 3.14159265358979323846);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  c.glyph(mark, 5, 5, 22, palette::kWhite);
}

void warning_icon(Canvas& c) {
  cairo_t* cr = c.cr();
  // A larger inset lowers the apex and pulls the base corners in, and it lifts the base by half
  // the inset.
  auto triangle = [cr](double inset) {
    cairo_new_path(cr);
    cairo_move_to(cr, 16, 2.5 + inset);
    cairo_line_to(cr, 30 - inset, 28.5 - inset / 2);
    cairo_line_to(cr, 2 + inset, 28.5 - inset / 2);
    cairo_close_path(cr);
  };
  const Colour amber{238, 172, 28};
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The outer triangle is stroked thick in dark amber and filled, and the inset one is stroked and
  // filled with the gradient over it, leaving a dark border.
  triangle(0);
  set_source(cr, darker(amber, 0.72));
  cairo_set_line_width(cr, 3);
  cairo_stroke_preserve(cr);
  cairo_fill(cr);
  triangle(1.2);
  cairo_pattern_t* g = vertical_gradient(4, 28, lighter(amber, 0.3), amber);
  cairo_set_source(cr, g);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke_preserve(cr);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // The mark, bolder than the glyph so that it holds on the small triangle.
  const Colour ink{70, 44, 0};
  set_source(cr, ink);
  cairo_move_to(cr, 16, 11), cairo_line_to(cr, 16, 19.5);
  cairo_set_line_width(cr, 3.4);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
  c.disc(16, 24.2, 1.9, ink);
}

}  // namespace

// The scale maps the 32-unit design onto the canvas, so a 48 by 48 canvas draws at 1.5. Canvas
// methods paint through the same context, so they inherit this scale, and `glyph` nests its own
// save inside.
void message_icon(Canvas& c, MessageIcon kind) {
  cairo_t* cr = c.cr();
  cairo_save(cr);
  cairo_scale(cr, c.width() / 32.0, c.height() / 32.0);
  switch (kind) {
    case MessageIcon::Error: disc_icon(c, Colour{204, 52, 42}, Glyph::Cross); break;
    case MessageIcon::Warning: warning_icon(c); break;
    case MessageIcon::Question: disc_icon(c, Colour{36, 134, 98}, Glyph::QuestionMark); break;
    case MessageIcon::Information: disc_icon(c, Colour{40, 106, 196}, Glyph::InfoMark); break;
  }
  cairo_restore(cr);
}

}  // namespace kv::art
