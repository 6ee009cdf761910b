// Draws the pictures of plenzo's control skins (the BITMAP paths of the .def
// files in data/skins/) as PNG files into the folder given as the only
// argument, with the suite's drawing kit (tools/generators/art). Each band or
// frame of a strip that a control selects by content offset is a look of its
// own, and what a control stretches across is the same along each row;
// arrows, marks and icons are drawn shapes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "art.h"

namespace {

using kv::art::Colour;
using kv::art::Glyph;

// A picture over the suite's drawing kit. Rectangles on whole pixels stay
// flat colour (the controls pick rows and bands by offset); shapes are
// anti-aliased.
class Picture {
 public:
  Picture(int w, int h, Colour fill = {0, 0, 0, 0}) : c_(std::make_shared<kv::art::Canvas>(w, h)) {
    if (fill.a) rect(0, 0, w, h, fill);
  }
  kv::art::Canvas& canvas() const { return *c_; }
  int width() const { return c_->width(); }
  void rect(int x, int y, int w, int h, Colour c) { c_->rect(x, y, w, h, c); }
  void frame(int x, int y, int w, int h, Colour c) { c_->frame(x, y, w, h, c); }
  void triangle(double x0, double y0, double x1, double y1, double x2, double y2, Colour c) {
    cairo_t* cr = c_->cr();
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    cairo_move_to(cr, x0, y0), cairo_line_to(cr, x1, y1), cairo_line_to(cr, x2, y2);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  void disc(double cx, double cy, double radius, Colour c) { c_->disc(cx, cy, radius, c); }
  void ring(double cx, double cy, double radius, Colour c, double width = 1) {
    cairo_t* cr = c_->cr();
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    cairo_arc(cr, cx, cy, radius, 0, 2 * 3.14159265358979323846);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
  }
  void glyph(Glyph g, double x, double y, double size, Colour ink) { c_->glyph(g, x, y, size, ink); }
  bool save(const std::string& path) const { return c_->save_png(path); }

 private:
  std::shared_ptr<kv::art::Canvas> c_;
};

constexpr Colour kNone{0, 0, 0, 0};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kInk{48, 72, 110};
constexpr Colour kLine{127, 157, 185};

// One flat band per entry, `band` rows apart, each `rows` rows high.
Picture strip(int w, int band, int rows, const std::vector<Colour>& colours, int h = 0) {
  Picture p(w, h ? h : band * static_cast<int>(colours.size()));
  for (size_t i = 0; i < colours.size(); ++i) p.rect(0, static_cast<int>(i) * band, w, rows, colours[i]);
  return p;
}

// Frames side by side, `step` columns apart.
Picture frames(int step, int h, const std::vector<Colour>& colours) {
  Picture p(step * static_cast<int>(colours.size()), h);
  for (size_t i = 0; i < colours.size(); ++i) p.rect(static_cast<int>(i) * step, 0, step, h, colours[i]);
  return p;
}

// A chevron pointing up (0), down (1), left (2) or right (3), centred on
// (cx, cy), `r` from the centre to its tips.
void chevron(Picture& p, int dir, double cx, double cy, double r, Colour ink, double width = 1.8) {
  cairo_t* cr = p.canvas().cr();
  cairo_set_source_rgba(cr, ink.r / 255.0, ink.g / 255.0, ink.b / 255.0, 1);
  const double h = r / 2;
  switch (dir) {
    case 0: cairo_move_to(cr, cx - r, cy + h), cairo_line_to(cr, cx, cy - h), cairo_line_to(cr, cx + r, cy + h); break;
    case 1: cairo_move_to(cr, cx - r, cy - h), cairo_line_to(cr, cx, cy + h), cairo_line_to(cr, cx + r, cy - h); break;
    case 2: cairo_move_to(cr, cx + h, cy - r), cairo_line_to(cr, cx - h, cy), cairo_line_to(cr, cx + h, cy + r); break;
    default: cairo_move_to(cr, cx - h, cy - r), cairo_line_to(cr, cx + h, cy), cairo_line_to(cr, cx - h, cy + r); break;
  }
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// A 16 x 16 scroll arrow pointing up (0), down (1), left (2) or right (3).
Picture arrow16(int dir, bool pressed) {
  Picture p(16, 16, pressed ? Colour{170, 190, 222} : Colour{214, 226, 244});
  p.frame(0, 0, 16, 16, kLine);
  chevron(p, dir, 8, 8, 3.5, pressed ? kWhite : kInk);
  return p;
}

Picture check_box(bool checked) {
  Picture p(13, 13, kWhite);
  p.frame(0, 0, 13, 13, Colour{28, 81, 128});
  if (checked) p.glyph(Glyph::Tick, 0.5, 0.5, 12, Colour{33, 161, 33});
  return p;
}

// The radio image: bands 23 rows apart, each a 13 px circle; the selected
// band carries the dot.
Picture radio_strip() {
  Picture p(13, 59);
  const Colour grounds[3] = {{250, 252, 255}, {226, 236, 250}, {250, 252, 255}};
  for (int band = 0; band < 3; ++band) {
    const double cy = 23 * band + 6.5;
    p.disc(6.5, cy, 6, grounds[band]);
    p.ring(6.5, cy, 5.75, band == 1 ? Colour{51, 119, 204} : Colour{110, 140, 180}, 1.2);
    if (band == 2) p.disc(6.5, cy, 3, Colour{51, 119, 204});
  }
  return p;
}

Picture flat(int w, int h, Colour c, Colour border = kNone) {
  Picture p(w, h, c);
  if (border.a) p.frame(0, 0, w, h, border);
  return p;
}

Picture cross(int w, int h, Colour bg, Colour ink) {
  Picture p(w, h, bg);
  p.glyph(Glyph::Cross, 0, 0, std::min(w, h), ink);
  return p;
}

// A 32 x 32 message icon of the kit (one per kind of message).
Picture icon(kv::art::MessageIcon kind) {
  Picture p(32, 32);
  kv::art::message_icon(p.canvas(), kind);
  return p;
}

// A 12 x 12 state mark on its colour: a tick, a cross or a dash.
Picture state_mark(Colour ground, int kind) {
  Picture p(12, 12, ground);
  p.frame(0, 0, 12, 12, kInk);
  if (kind == 0) p.glyph(Glyph::Tick, 0.5, 0.5, 11, kWhite);
  if (kind == 1) p.glyph(Glyph::Cross, 0.5, 0.5, 11, kWhite);
  if (kind == 2) p.rect(3, 5, 6, 2, kWhite);
  return p;
}

Picture plus_minus(bool plus) {
  Picture p(9, 9, kWhite);
  p.frame(0, 0, 9, 9, Colour{145, 145, 145});
  p.rect(2, 4, 5, 1, kInk);
  if (plus) p.rect(4, 2, 1, 5, kInk);
  return p;
}

// The dialog's frame: a rounded rim, lit on its top and left, shaded on its
// right and bottom, around the dialog's ground (198, 215, 239). The eight
// pieces are cut from one frame of kFrameW x kFrameH, so corners and edges
// meet whatever size the dialog takes; every edge is the same along its length.
constexpr int kFrameW = 4 + 823 + 5, kFrameH = 4 + 611 + 5;

Picture dialog_frame_piece(int x0, int y0, int w, int h) {
  // Depth into the frame, outside in: the rim, then the bevel into the ground.
  const Colour lit[] = {{64, 96, 146}, {244, 248, 254}, {222, 232, 246}, {206, 220, 241}};
  const Colour shade[] = {{64, 96, 146}, {138, 164, 202}, {168, 191, 224}, {186, 205, 233}, {194, 211, 237}};
  constexpr double kRadius = 4;
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double fx = x0 + x + 0.5, fy = y0 + y + 0.5;
      const double left = fx, top = fy, right = kFrameW - fx, bottom = kFrameH - fy;
      // Inside a corner's square the depth is measured from the rounded rim.
      const double dx = std::min(left, right), dy = std::min(top, bottom);
      double depth = std::min(dx, dy);
      if (dx < kRadius && dy < kRadius) depth = kRadius - std::hypot(kRadius - dx, kRadius - dy);
      if (depth <= -0.5) continue;
      const bool lit_side = std::min(left, top) <= std::min(right, bottom);
      const int ring = std::max(0, static_cast<int>(depth));
      Colour c = lit_side ? lit[std::min(ring, 3)] : shade[std::min(ring, 4)];
      c.a = static_cast<uint8_t>(255 * std::clamp(depth + 0.5, 0.0, 1.0));
      p.rect(x, y, 1, 1, c);
    }
  return p;
}

// A progress band of 98 x 19, stretched by the bar to its size: the same
// across, lit at the top and shaded at the bottom (the fill) or sunk under a
// shadow (the background); rows 6 to 12 keep the plain colour the bar's
// middle shows at any height.
Picture progress_band(Colour base, bool raised) {
  Picture p(98, 19, base);
  if (raised) {
    p.canvas().vgradient(0, 0, 98, 6, kv::art::lighter(base, 0.45), base);
    p.rect(0, 0, 98, 1, kv::art::lighter(base, 0.6));
    p.canvas().vgradient(0, 13, 98, 6, base, kv::art::darker(base, 0.78));
  } else {
    p.canvas().vgradient(0, 0, 98, 5, kv::art::darker(base, 0.86), base);
    p.rect(0, 18, 98, 1, kv::art::lighter(base, 0.5));
  }
  return p;
}

// The ASCII key highlight: a rounded pill cut into its left cap (row 0), its
// right cap (row 23) and its middle (row 46, stretched across), each 3 px.
Picture ascii_highlight() {
  Picture p(3, 69);
  cairo_t* cr = p.canvas().cr();
  // Left cap, right cap and middle of a pill 20 px wide: the middle stays
  // clear of the rounded ends.
  const int cut_x[] = {0, 17, 8};
  for (int band = 0; band < 3; ++band) {
    const double y = 23.0 * band;
    cairo_save(cr);
    cairo_rectangle(cr, 0, y, 3, 23);
    cairo_clip(cr);
    const double x = -cut_x[band];
    cairo_pattern_t* g = kv::art::vertical_gradient(y, y + 23, Colour{222, 235, 252}, Colour{170, 200, 242});
    kv::art::rounded_path(cr, x + 0.5, y + 0.5, 19, 22, 3);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    kv::art::set_source(cr, Colour{90, 140, 210});
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  return p;
}

// The push buttons' slice strip: rows of 24, each 3 px wide, cut from one
// whole button per look so that the caps keep its rounded corners at any
// width and the stretched middle is the same along each row. Rows 0, 1, 2
// normal left, right, middle; 3, 4, 5 hover; 6 pressed middle; 7, 8, 9
// disabled; 10, 11 pressed left and right.
Picture button_slices() {
  constexpr int kRow = 24, kWhole = 24, kRadius = 3;
  enum Look { kNormal, kHover, kPressed, kDisabled };
  auto whole = [&](Look look) {
    Picture b(kWhole, kRow);
    kv::art::Canvas& c = b.canvas();
    switch (look) {
      case kNormal: c.raised(0, 0, kWhole, kRow, kRadius, Colour{222, 230, 242}); break;
      case kHover:
        c.raised(0, 0, kWhole, kRow, kRadius, Colour{212, 228, 250});
        c.rounded_frame(0, 0, kWhole, kRow, kRadius, Colour{72, 122, 196});
        break;
      case kPressed:
        c.raised(0, 0, kWhole, kRow, kRadius, Colour{184, 206, 238}, true);
        c.rounded_frame(0, 0, kWhole, kRow, kRadius, Colour{72, 122, 196});
        break;
      case kDisabled:
        // Flat: no light and no shade, a pale rim.
        c.rounded(0, 0, kWhole, kRow, kRadius, Colour{196, 202, 211});
        c.rounded(1, 1, kWhole - 2, kRow - 2, kRadius - 1, Colour{237, 240, 244});
        break;
    }
    return b;
  };
  // Which look and which part (0 left cap, 1 right cap, 2 middle) each row shows.
  const std::pair<Look, int> rows[] = {{kNormal, 0},  {kNormal, 1},   {kNormal, 2},   {kHover, 0},    {kHover, 1},
                                       {kHover, 2},   {kPressed, 2},  {kDisabled, 0}, {kDisabled, 1}, {kDisabled, 2},
                                       {kPressed, 0}, {kPressed, 1}};
  Picture strip(3, kRow * static_cast<int>(std::size(rows)));
  cairo_t* cr = strip.canvas().cr();
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Picture b = whole(rows[i].first);
    const int part = rows[i].second, y = kRow * static_cast<int>(i);
    cairo_surface_t* from = cairo_get_target(b.canvas().cr());
    cairo_surface_flush(from);
    cairo_save(cr);
    cairo_rectangle(cr, 0, y, 3, kRow);
    cairo_clip(cr);
    // The caps are the whole button's first and last three columns; the
    // middle is one column from its centre, repeated.
    for (int x = 0; x < 3; ++x) {
      const int column = part == 0 ? x : part == 1 ? kWhole - 3 + x : kWhole / 2;
      cairo_set_source_surface(cr, from, x - column, y);
      cairo_rectangle(cr, x, y, 1, kRow);
      cairo_fill(cr);
    }
    cairo_restore(cr);
  }
  return strip;
}

struct Entry {
  std::string name;
  Picture picture;
};

std::vector<Entry> all_pictures() {
  std::vector<Entry> e;
  // scrollbar.def
  const char* arrows[] = {"up", "down", "left", "right"};
  for (int d = 0; d < 4; ++d) {
    e.push_back({std::string("sb_") + arrows[d] + ".png", arrow16(d, false)});
    e.push_back({std::string("sb_") + arrows[d] + "_pressed.png", arrow16(d, true)});
  }
  // button.def
  e.push_back({"bt_checked.png", check_box(true)});
  e.push_back({"bt_unchecked.png", check_box(false)});
  e.push_back({"bt_slices.png", button_slices()});
  e.push_back({"bt_focus_h.png", flat(2, 1, Colour{70, 70, 70})});
  e.push_back({"bt_focus_v.png", flat(1, 2, Colour{70, 70, 70})});
  // tab.def
  e.push_back({"tab_empty_page.png", flat(820, 585, Colour{246, 249, 254}, Colour{153, 187, 232})});
  e.push_back({"tab_page.png", flat(820, 585, Colour{250, 252, 255}, Colour{153, 187, 232})});
  e.push_back({"tab_header_current.png", flat(92, 24, Colour{250, 252, 255}, Colour{153, 187, 232})});
  e.push_back({"tab_header.png", flat(92, 24, Colour{222, 233, 248}, Colour{153, 187, 232})});
  e.push_back({"tab_default_page.png", flat(820, 585, Colour{248, 251, 255})});
  e.push_back({"tab_close.png", cross(12, 12, Colour{222, 233, 248}, Colour{110, 130, 160})});
  {
    Picture l = flat(16, 22, Colour{214, 226, 244}, kLine);
    chevron(l, 2, 8, 11, 4, kInk);
    e.push_back({"tab_left.png", l});
    Picture r = flat(16, 22, Colour{214, 226, 244}, kLine);
    chevron(r, 3, 8, 11, 4, kInk);
    e.push_back({"tab_right.png", r});
  }
  // grid.def
  {
    Picture h = flat(822, 23, Colour{231, 239, 250});
    h.rect(0, 22, 822, 1, Colour{153, 187, 232});
    e.push_back({"grid_header.png", h});
  }
  {
    // The option cell's trailing mark: a small "more" chevron.
    Picture t = flat(12, 12, Colour{120, 160, 210}, kInk);
    chevron(t, 3, 6, 6, 3, kWhite, 1.6);
    e.push_back({"grid_trailing.png", t});
  }
  e.push_back({"grid_state_on.png", state_mark(Colour{64, 170, 80}, 0)});
  e.push_back({"grid_state_off.png", state_mark(Colour{210, 80, 70}, 1)});
  e.push_back({"grid_state_mixed.png", state_mark(Colour{230, 180, 60}, 2)});
  e.push_back({"grid_state_header.png", flat(12, 12, Colour{200, 210, 225}, kInk)});
  {
    // The date editor's separators between its fields: year / month / day hour : minute.
    Picture d = flat(216, 26, Colour{255, 255, 255}, kLine);
    cairo_t* cr = d.canvas().cr();
    cairo_set_source_rgb(cr, kInk.r / 255.0, kInk.g / 255.0, kInk.b / 255.0);
    cairo_move_to(cr, 67.5, 7), cairo_line_to(cr, 63.5, 19);
    cairo_move_to(cr, 105.5, 7), cairo_line_to(cr, 101.5, 19);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    d.rect(179, 9, 2, 2, kInk);
    d.rect(179, 16, 2, 2, kInk);
    e.push_back({"grid_date_editor.png", d});
  }
  // combox.def: normal, hovered, pressed at x 0, 11, 22 (the offsets the
  // box shows them at): a small drop button with a chevron.
  {
    Picture a = frames(11, 20, {{214, 226, 244}, {190, 211, 240}, {150, 184, 232}});
    for (int k = 0; k < 3; ++k) {
      a.frame(11 * k, 0, 11, 20, Colour{127, 157, 185});
      chevron(a, 1, 11 * k + 5.5, 10, 2.8, k == 2 ? kWhite : kInk, 1.6);
    }
    e.push_back({"combox_arrow.png", a});
  }
  // menuList.def
  e.push_back({"menu_highlight.png", flat(221, 26, Colour{204, 226, 252}, Colour{120, 170, 230})});
  // treeview.def
  e.push_back({"tv_plus.png", plus_minus(true)});
  e.push_back({"tv_minus.png", plus_minus(false)});
  // shade.def: eight translucent bands 6 rows apart (the last one is 7 rows)
  {
    Picture s(6, 49);
    for (int k = 0; k < 8; ++k)
      s.rect(0, 6 * k, 6, k == 7 ? 7 : 6, Colour{0, 0, 0, static_cast<uint8_t>(24 + 12 * k)});
    e.push_back({"shadow_strip.png", s});
  }
  // dlg.def: frame pieces of distinct sizes (cut from one frame), the close
  // box, the icons. The dialog puts the bottom edge after the right edge's
  // width, so the bottom-left corner is that wide at least: no gap between.
  e.push_back({"dlg_top_left.png", dialog_frame_piece(0, 0, 4, 4)});
  e.push_back({"dlg_bottom_left.png", dialog_frame_piece(0, kFrameH - 5, 6, 5)});
  e.push_back({"dlg_top_right.png", dialog_frame_piece(kFrameW - 5, 0, 5, 4)});
  e.push_back({"dlg_bottom_right.png", dialog_frame_piece(kFrameW - 5, kFrameH - 5, 5, 5)});
  e.push_back({"dlg_left.png", dialog_frame_piece(0, 4, 4, 610)});
  e.push_back({"dlg_right.png", dialog_frame_piece(kFrameW - 5, 4, 5, 611)});
  e.push_back({"dlg_top.png", dialog_frame_piece(4, 0, 822, 4)});
  e.push_back({"dlg_bottom.png", dialog_frame_piece(5, kFrameH - 5, 823, 5)});
  {
    Picture c = strip(15, 15, 15, {{176, 196, 226}, {214, 72, 60}});
    for (int row = 0; row < 2; ++row) c.glyph(Glyph::Cross, 0.5, 15 * row + 0.5, 14, kWhite);
    e.push_back({"dlg_close.png", c});
  }
  // The message icons by kind: error, warning, question, information.
  e.push_back({"dlg_error.png", icon(kv::art::MessageIcon::Error)});
  e.push_back({"dlg_warning.png", icon(kv::art::MessageIcon::Warning)});
  e.push_back({"dlg_question.png", icon(kv::art::MessageIcon::Question)});
  e.push_back({"dlg_information.png", icon(kv::art::MessageIcon::Information)});
  // edit.def
  e.push_back({"edit_background.png", flat(95, 18, Colour{255, 255, 255})});
  // processBar.def
  e.push_back({"progress_background.png", progress_band(Colour{236, 241, 248}, false)});
  e.push_back({"progress_fill.png", progress_band(Colour{72, 160, 90}, true)});
  // assic_input.def: arrow open at row 0, closed at row 13; strip caps and middle
  {
    Picture a(13, 26);
    a.triangle(2.5, 4, 10.5, 4, 6.5, 9.5, Colour{60, 100, 160});        // open
    a.triangle(4, 15, 9.5, 19.5, 4, 24, Colour{140, 160, 190});         // closed
    e.push_back({"ascii_arrow.png", a});
  }
  e.push_back({"ascii_highlight.png", ascii_highlight()});
  // panel.def: title pieces with a second look from row 24; radio bands
  e.push_back({"panel_title_left.png", strip(4, 24, 23, {{131, 166, 214}, {98, 136, 196}}, 47)});
  e.push_back({"panel_title_right.png", strip(4, 24, 23, {{129, 164, 212}, {96, 134, 194}}, 47)});
  e.push_back({"panel_title_middle.png", strip(600, 24, 23, {{198, 215, 239}, {160, 188, 228}}, 47)});
  e.push_back({"panel_radio.png", radio_strip()});
  e.push_back({"panel_checked.png", check_box(true)});
  // jc_tip.def: five picture slots
  const Colour slots[] = {{220, 90, 90}, {90, 180, 100}, {90, 120, 220}, {220, 190, 80}, {160, 100, 200}};
  for (int i = 0; i < 5; ++i) e.push_back({"tip_slot" + std::to_string(i + 1) + ".png", flat(64, 64, slots[i], kInk)});
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <image folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (const Entry& e : all_pictures()) {
    if (!e.picture.save(folder + "/" + e.name)) {
      std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), e.name.c_str());
      return 1;
    }
  }
  return 0;
}
