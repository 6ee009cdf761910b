// Draws the pictures of plenzo's control skins (the BITMAP paths of the .def
// files beside this program) as PNG files into the folder given as the only
// argument. Every row, band or frame of a strip that a control selects by
// content offset is one flat colour, so a single pixel tells the looks
// apart; single pictures may carry a small drawing (an arrow, a tick).
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Colour {
  uint8_t r, g, b, a = 255;
};

class Picture {
 public:
  Picture(int w, int h, Colour fill = {0, 0, 0, 0}) : w_(w), h_(h), px_(size_t(w) * h * 4) { rect(0, 0, w, h, fill); }

  void set(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    uint8_t* p = &px_[(size_t(y) * w_ + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
  }
  void rect(int x, int y, int w, int h, Colour c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) set(i, j, c);
  }
  void frame(int x, int y, int w, int h, Colour c) {
    rect(x, y, w, 1, c);
    rect(x, y + h - 1, w, 1, c);
    rect(x, y, 1, h, c);
    rect(x + w - 1, y, 1, h, c);
  }
  // A filled triangle, pixel centres inside the three edges.
  void triangle(double x0, double y0, double x1, double y1, double x2, double y2, Colour c) {
    auto side = [](double ax, double ay, double bx, double by, double px, double py) {
      return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        const double a = side(x0, y0, x1, y1, px, py), b = side(x1, y1, x2, y2, px, py),
                     d = side(x2, y2, x0, y0, px, py);
        if ((a >= 0 && b >= 0 && d >= 0) || (a <= 0 && b <= 0 && d <= 0)) set(x, y, c);
      }
  }
  void disc(double cx, double cy, double radius, Colour c) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius) set(x, y, c);
  }
  // A line of square dots from (x0, y0) to (x1, y1), `thick` pixels wide.
  void line(int x0, int y0, int x1, int y1, int thick, Colour c) {
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int s = 0; s <= steps; ++s) {
      const int x = steps ? x0 + (x1 - x0) * s / steps : x0;
      const int y = steps ? y0 + (y1 - y0) * s / steps : y0;
      rect(x, y, thick, thick, c);
    }
  }

  bool save(const std::string& path) const {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w_);
    image.height = static_cast<png_uint_32>(h_);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, px_.data(), w_ * 4, nullptr) != 0;
  }

 private:
  int w_, h_;
  std::vector<uint8_t> px_;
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

// A 16 x 16 scroll arrow pointing up (0), down (1), left (2) or right (3).
Picture arrow16(int dir, bool pressed) {
  Picture p(16, 16, pressed ? Colour{170, 190, 222} : Colour{214, 226, 244});
  p.frame(0, 0, 16, 16, kLine);
  const Colour ink = pressed ? kWhite : kInk;
  switch (dir) {
    case 0: p.triangle(8, 4.5, 3.5, 10.5, 12.5, 10.5, ink); break;
    case 1: p.triangle(8, 11.5, 3.5, 5.5, 12.5, 5.5, ink); break;
    case 2: p.triangle(4.5, 8, 10.5, 3.5, 10.5, 12.5, ink); break;
    default: p.triangle(11.5, 8, 5.5, 3.5, 5.5, 12.5, ink); break;
  }
  return p;
}

Picture check_box(bool checked) {
  Picture p(13, 13, kWhite);
  p.frame(0, 0, 13, 13, Colour{28, 81, 128});
  if (checked) {
    p.line(3, 6, 5, 8, 2, Colour{33, 161, 33});
    p.line(5, 8, 9, 3, 2, Colour{33, 161, 33});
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
  p.line(3, 3, w - 5, h - 5, 2, ink);
  p.line(w - 5, 3, 3, h - 5, 2, ink);
  return p;
}

// A 32 x 32 message icon: a disc with a mark.
Picture icon(Colour disc, int kind) {
  Picture p(32, 32);
  p.disc(16, 16, 14.5, disc);
  switch (kind) {
    case 0:  // information: i
      p.rect(14, 8, 4, 4, kWhite);
      p.rect(14, 14, 4, 11, kWhite);
      break;
    case 1:  // warning: !
      p.rect(14, 7, 4, 12, kWhite);
      p.rect(14, 21, 4, 4, kWhite);
      break;
    case 2:  // question: ?
      p.rect(11, 8, 10, 3, kWhite);
      p.rect(18, 8, 3, 8, kWhite);
      p.rect(14, 14, 7, 3, kWhite);
      p.rect(14, 14, 3, 5, kWhite);
      p.rect(14, 22, 3, 3, kWhite);
      break;
    default:  // notice: a square dot
      p.rect(12, 12, 8, 8, kWhite);
      break;
  }
  return p;
}

Picture plus_minus(bool plus) {
  Picture p(9, 9, kWhite);
  p.frame(0, 0, 9, 9, Colour{145, 145, 145});
  p.rect(2, 4, 5, 1, kInk);
  if (plus) p.rect(4, 2, 1, 5, kInk);
  return p;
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
  e.push_back({"bt_slices.png", strip(3, 24, 24,
                                      {{93, 127, 178},      // 0 normal left
                                       {88, 121, 170},      // 1 normal right
                                       {221, 232, 247},     // 2 normal middle
                                       {60, 110, 190},      // 3 hover and disabled left
                                       {56, 104, 182},      // 4 hover and disabled right
                                       {196, 219, 250},     // 5 hover and disabled middle
                                       {150, 184, 232}})});  // 6 pressed middle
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
    l.triangle(4.5, 11, 10.5, 6, 10.5, 16, kInk);
    e.push_back({"tab_left.png", l});
    Picture r = flat(16, 22, Colour{214, 226, 244}, kLine);
    r.triangle(11.5, 11, 5.5, 6, 5.5, 16, kInk);
    e.push_back({"tab_right.png", r});
  }
  // grid.def
  {
    Picture h = flat(822, 23, Colour{231, 239, 250});
    h.rect(0, 22, 822, 1, Colour{153, 187, 232});
    e.push_back({"grid_header.png", h});
  }
  e.push_back({"grid_trailing.png", flat(12, 12, Colour{120, 160, 210}, kInk)});
  e.push_back({"grid_state_on.png", flat(12, 12, Colour{64, 170, 80}, kInk)});
  e.push_back({"grid_state_off.png", flat(12, 12, Colour{210, 80, 70}, kInk)});
  e.push_back({"grid_state_mixed.png", flat(12, 12, Colour{230, 180, 60}, kInk)});
  e.push_back({"grid_state_header.png", flat(12, 12, Colour{200, 210, 225}, kInk)});
  {
    // The date editor's separators between its fields: year / month / day hour : minute.
    Picture d = flat(216, 26, Colour{255, 255, 255}, kLine);
    d.line(67, 7, 63, 19, 1, kInk);
    d.line(105, 7, 101, 19, 1, kInk);
    d.rect(179, 9, 2, 2, kInk);
    d.rect(179, 16, 2, 2, kInk);
    e.push_back({"grid_date_editor.png", d});
  }
  // combox.def: normal, hovered, pressed at x 0, 11, 22
  e.push_back({"combox_arrow.png", frames(11, 20, {{214, 226, 244}, {190, 211, 240}, {150, 184, 232}})});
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
  // dlg.def: frame pieces of distinct sizes, the close box, the icons
  e.push_back({"dlg_top_left.png", flat(4, 4, Colour{110, 145, 190})});
  e.push_back({"dlg_bottom_left.png", flat(4, 5, Colour{111, 146, 191})});
  e.push_back({"dlg_top_right.png", flat(5, 4, Colour{112, 147, 192})});
  e.push_back({"dlg_bottom_right.png", flat(5, 5, Colour{113, 148, 193})});
  e.push_back({"dlg_left.png", flat(4, 610, Colour{114, 149, 194})});
  e.push_back({"dlg_right.png", flat(5, 611, Colour{115, 150, 195})});
  e.push_back({"dlg_top.png", flat(822, 4, Colour{116, 151, 196})});
  e.push_back({"dlg_bottom.png", flat(823, 5, Colour{117, 152, 197})});
  {
    Picture c = strip(15, 15, 15, {{176, 196, 226}, {214, 72, 60}});
    for (int row = 0; row < 2; ++row) {
      c.line(4, 15 * row + 4, 9, 15 * row + 9, 2, kWhite);
      c.line(9, 15 * row + 4, 4, 15 * row + 9, 2, kWhite);
    }
    e.push_back({"dlg_close.png", c});
  }
  e.push_back({"dlg_information.png", icon(Colour{40, 110, 200}, 0)});
  e.push_back({"dlg_warning.png", icon(Colour{230, 160, 20}, 1)});
  e.push_back({"dlg_question.png", icon(Colour{60, 140, 90}, 2)});
  e.push_back({"dlg_notice.png", icon(Colour{100, 120, 150}, 3)});
  // edit.def
  e.push_back({"edit_background.png", flat(95, 18, Colour{255, 255, 255})});
  // processBar.def
  e.push_back({"progress_background.png", flat(98, 19, Colour{236, 241, 248})});
  e.push_back({"progress_fill.png", flat(98, 19, Colour{72, 160, 90})});
  // assic_input.def: arrow open at row 0, closed at row 13; strip caps and middle
  e.push_back({"ascii_arrow.png", strip(13, 13, 13, {{60, 100, 160}, {140, 160, 190}})});
  e.push_back({"ascii_highlight.png", strip(3, 23, 23, {{90, 140, 210}, {91, 141, 211}, {180, 208, 246}})});
  // panel.def: title pieces with a second look from row 24; radio bands
  e.push_back({"panel_title_left.png", strip(4, 24, 23, {{131, 166, 214}, {98, 136, 196}}, 47)});
  e.push_back({"panel_title_right.png", strip(4, 24, 23, {{129, 164, 212}, {96, 134, 194}}, 47)});
  e.push_back({"panel_title_middle.png", strip(600, 24, 23, {{198, 215, 239}, {160, 188, 228}}, 47)});
  e.push_back({"panel_radio.png", strip(13, 23, 13, {{230, 236, 245}, {200, 218, 244}, {51, 119, 204}}, 59)});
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
