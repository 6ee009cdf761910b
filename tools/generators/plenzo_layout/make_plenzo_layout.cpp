// Writes plenzo's own picture skin into the program folder given as the only
// argument: character.def (one BITMAP class per picture the main window and
// its pages show), the pictures it names under img/, the window mask
// img/mask.bmp (822 x 610, pure red in the corner pixels to cut), the tree
// tip's img/menu-parent.png and the model pictures of the map's modules.
// Every picture is drawn here from the suite's drawing kit
// (tools/generators/art), in the palette and face data/ART.md describes; sizes
// and ids are the layout's.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "art.h"

namespace {

using namespace kv::art::drawing;

// A sprite picture (tool bar, title bar, tools page) is a strip of two looks,
// each its shift high: resting on top, under the mouse below. The sprite
// shows one row in its face (shifted down normally, unshifted under the
// mouse), so the face stays put and takes the pointer only where it is drawn.
void sprite_tile(Canvas& c, Colour base, Glyph g, const char* caption, double glyph_size, double caption_size) {
  const int look = c.height() / 2;
  for (int row = 0; row < 2; ++row) {
    const double y = row * look;
    // Under the mouse the face is lit a little and a light rim lines it.
    c.raised(0, y, c.width(), look, 4, row ? lighter(base, 0.06) : base);
    if (row == 1) c.rounded_frame(1, y + 1, c.width() - 2, look - 2, 3.5, Colour{255, 255, 255, 215}, 1.5);
    c.glyph(g, (c.width() - glyph_size) / 2, y + 3, glyph_size, pal::kWhite);
    c.text(c.width() / 2.0, y + look - 5, caption, caption_size, pal::kWhite, true, 1);
  }
}

void tool_button(Canvas& c, Colour base, Glyph g, const char* caption) { sprite_tile(c, base, g, caption, 17, 9.5); }

void tools_page_button(Canvas& c, Colour base, Glyph g, const char* caption) {
  sprite_tile(c, base, g, caption, 28, 12);
}

// Resting, then lit under the mouse.
void title_button(Canvas& c, Colour base, Colour lit, Glyph g, Colour ink) {
  const int look = c.height() / 2;
  for (int row = 0; row < 2; ++row) {
    const double y = row * look;
    c.rounded(1, y + 1, c.width() - 2, look - 2, 3, row ? lit : base);
    c.glyph(g, (c.width() - 14) / 2.0, y + 1, 14, ink);
  }
}

void window_background(Canvas& c) {
  c.fill(pal::kWindow);
  // The title bar holds the minimise and exit sprites' faces (26 down); the
  // tool-bar row below it holds the tool sprites' faces (73 down). The mask
  // cuts the corners.
  c.rect(0, 0, c.width(), 44, pal::kNavy);
  c.glyph(Glyph::Mark, 10, 14, 18, lighter(pal::kBlue, 0.6));
  c.text(36, 28, "Kestravon Dravelkit", 14, pal::kWhite, true);
  c.rect(0, 44, c.width(), 66, pal::kToolRow);
  c.rect(0, 109, c.width(), 1, pal::kLine);
  c.frame(0, 0, c.width(), c.height(), darker(pal::kNavy, 0.9));
}

// A page's title band: the base colour, a glyph and the page's name.
void page_title(Canvas& c, Colour base, Glyph g, const char* title) {
  c.fill(base);
  c.rect(0, c.height() - 2, c.width(), 2, darker(base, 0.85));
  // The tool-bar sprites hang over the top 20 rows.
  c.glyph(g, 22, 26, 26, darker(base, 0.55));
  c.text(60, 47, title, 19, pal::kNavy, true);
}

// 20 x 20: the status picture stands just above the progress bar and the
// diagnostic buttons.
void status_picture(Canvas& c, Colour base, Glyph g) {
  c.disc(10, 10, 9.5, base);
  c.glyph(g, 3, 3, 14, pal::kWhite);
}

void small_icon(Canvas& c, Glyph g, Colour ink) { c.glyph(g, 0, 0, 16, ink); }

void dialog_ground(Canvas& c) {
  c.fill(pal::kPaper);
  c.frame(0, 0, c.width(), c.height(), pal::kLine);
}

// The configuration-mode dialog: its two choices' wording beside the radio
// at (34, 63), the second 78 pixels lower.
void configuration_mode(Canvas& c) {
  dialog_ground(c);
  c.text(34, 44, "How would you like to start?", 14, pal::kNavy, true);
  c.text(62, 76, "Read the configuration from the scanner", 12.5, pal::kInk, true);
  c.text(62, 94, "Upload the connected scanner's settings to edit them.", 11, darker(pal::kInk, 1.4));
  c.text(62, 154, "Work off-line", 12.5, pal::kInk, true);
  c.text(62, 172, "Start from a model's default settings without a scanner.", 11, darker(pal::kInk, 1.4));
}

// The conflict dialog: radio at (64, 53) with its second choice 33 pixels
// lower, and the check box at (64, 130) whose label is in the picture. The
// box's own label is 49 blanks, 147 x 14 px at (83, 130), and its focus
// frame goes round that: the caption sits inside it, centred.
void conflict_choice(Canvas& c) {
  dialog_ground(c);
  c.text(24, 36, "Some settings differ from the scanner's defaults.", 11.5, pal::kNavy, true);
  c.text(92, 66, "Keep the scanner's own values", 12, pal::kInk);
  c.text(92, 99, "Write the configuration's values", 12, pal::kInk);
  const char* caption = "Use this choice for all conflicts";
  const double label_x = 83, label_w = 147;
  double size = 12;
  while (size > 9 && c.text_width(caption, size) > label_w - 6) size -= 0.5;
  c.text(label_x + label_w / 2, 141, caption, size, pal::kInk, false, 1);
}

// A panel toggle: a small triangle pointing right (closed) or down (open).
void toggle(Canvas& c, bool open) {
  cairo_t* cr = c.cr();
  cairo_set_source_rgb(cr, pal::kNavy.r / 255.0, pal::kNavy.g / 255.0, pal::kNavy.b / 255.0);
  if (open) {
    cairo_move_to(cr, 3.5, 5.5), cairo_line_to(cr, 12.5, 5.5), cairo_line_to(cr, 8, 11.5);
  } else {
    cairo_move_to(cr, 5.5, 3.5), cairo_line_to(cr, 11.5, 8), cairo_line_to(cr, 5.5, 12.5);
  }
  cairo_close_path(cr);
  cairo_fill(cr);
}

// A hand-held scanner in profile above the model's name.
void model_picture(Canvas& c, const char* model) {
  c.rounded(0, 0, 120, 120, 8, Colour{232, 238, 246});
  c.rounded_frame(0, 0, 120, 120, 8, pal::kLine);
  cairo_t* cr = c.cr();
  const Colour body{62, 72, 88}, grip{44, 52, 64};
  // Grip, then the head over it.
  cairo_set_source_rgb(cr, grip.r / 255.0, grip.g / 255.0, grip.b / 255.0);
  cairo_move_to(cr, 52, 50), cairo_line_to(cr, 70, 50), cairo_line_to(cr, 62, 94);
  cairo_curve_to(cr, 61, 98, 47, 98, 45, 94);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, body.r / 255.0, body.g / 255.0, body.b / 255.0);
  cairo_move_to(cr, 22, 26), cairo_line_to(cr, 92, 20);
  cairo_curve_to(cr, 100, 20, 102, 30, 98, 38);
  cairo_line_to(cr, 90, 54), cairo_line_to(cr, 30, 56);
  cairo_curve_to(cr, 20, 56, 16, 30, 22, 26);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Trigger, window and beam.
  c.rounded(66, 56, 6, 12, 2, Colour{230, 120, 40});
  c.rounded(94, 24, 6, 18, 2, Colour{200, 40, 40});
  cairo_set_source_rgba(cr, 1, 0.2, 0.2, 0.35);
  cairo_move_to(cr, 100, 26), cairo_line_to(cr, 118, 14), cairo_line_to(cr, 118, 52), cairo_line_to(cr, 100, 40);
  cairo_close_path(cr);
  cairo_fill(cr);
  c.rect(30, 30, 40, 3, lighter(body, 0.35));
  c.text(60, 112, model, 13, pal::kNavy, true, 1);
}

struct ClassPicture {
  int id;
  const char* name;
  int w, h;
  std::function<void(Canvas&)> draw;
};

std::vector<ClassPicture> pictures() {
  auto flat = [](Colour base) {
    return [base](Canvas& c) {
      c.fill(base);
      c.frame(0, 0, c.width(), c.height(), darker(base, 0.85));
    };
  };
  auto tool = [](Colour base, Glyph g, const char* caption) {
    return [=](Canvas& c) { tool_button(c, base, g, caption); };
  };
  auto page = [](Colour base, Glyph g, const char* title) { return [=](Canvas& c) { page_title(c, base, g, title); }; };
  auto status = [](Colour base, Glyph g) { return [=](Canvas& c) { status_picture(c, base, g); }; };
  auto icon = [](Glyph g, Colour ink) { return [=](Canvas& c) { small_icon(c, g, ink); }; };
  auto big = [](Colour base, Glyph g, const char* caption) {
    return [=](Canvas& c) { tools_page_button(c, base, g, caption); };
  };
  const Colour folder_ink{214, 160, 60};
  return {
      {0x5710, "window_background", 822, 610, window_background},
      {0x5711, "config_background", 822, 520, flat({244, 246, 250})},
      {0x5701, "tool_file", 60, 72, tool(pal::kBlue, Glyph::Folder, "File")},
      {0x5702, "tool_download", 60, 72, tool(pal::kGreen, Glyph::WriteToScanner, "Write")},
      {0x5703, "tool_upload", 60, 72, tool(pal::kAmber, Glyph::ReadFromScanner, "Read")},
      {0x5704, "tool_upgrade", 60, 72, tool(pal::kPlum, Glyph::Chip, "Upgrade")},
      {0x5705, "tool_tools", 60, 72, tool(pal::kSlate, Glyph::Wrench, "Tools")},
      {0x5706, "tool_about", 60, 72, tool(pal::kTeal, Glyph::Info, "About")},
      {0x5707, "tool_help", 60, 72, tool(pal::kOlive, Glyph::Help, "Help")},
      {0x5708, "title_minimise", 32, 32,
       [](Canvas& c) { title_button(c, {200, 210, 225}, {240, 244, 250}, Glyph::Minimise, pal::kNavy); }},
      {0x5709, "title_close", 30, 32,
       [](Canvas& c) { title_button(c, {220, 90, 80}, {236, 56, 44}, Glyph::Close, pal::kWhite); }},
      {0x5720, "tree_icon_0", 16, 16, icon(Glyph::ConfigDocument, pal::kBlue)},
      {0x5721, "tree_icon_1", 16, 16, icon(Glyph::InfoDocument, pal::kSlate)},
      {0x5722, "tree_icon_2", 16, 16, icon(Glyph::Package, pal::kAmber)},
      {0x5723, "tree_icon_3", 16, 16, icon(Glyph::Keyboard, pal::kPlum)},
      {0x5730, "config_icon", 16, 16, icon(Glyph::ConfigDocument, pal::kNavy)},
      {0x5740, "title_download", 822, 60, page({206, 228, 214}, Glyph::WriteToScanner, "Write a Configuration")},
      {0x5741, "title_upload", 822, 60, page({240, 226, 200}, Glyph::ReadFromScanner, "Read a Configuration")},
      {0x5742, "title_upgrade", 822, 60, page({232, 212, 228}, Glyph::Chip, "Upgrade Firmware")},
      {0x5743, "title_diagnostic", 822, 60, page({208, 222, 238}, Glyph::Plug, "On-line Diagnostic")},
      {0x5773, "title_tools", 822, 60, page({222, 226, 232}, Glyph::Wrench, "Ferroquill Premium")},
      {0x5744, "status_error", 20, 20, status(pal::kRed, Glyph::Cross)},
      {0x5745, "status_upgrading", 20, 20, status(pal::kPlum, Glyph::Chip)},
      {0x5746, "status_uploading", 20, 20, status(pal::kAmber, Glyph::ReadFromScanner)},
      {0x5747, "status_busy", 20, 20, status({120, 140, 170}, Glyph::Hourglass)},
      {0x5748, "status_finished", 20, 20, status({70, 170, 90}, Glyph::Tick)},
      {0x5749, "status_connecting", 20, 20, status(pal::kSky, Glyph::Plug)},
      {0x574A, "status_downloading", 20, 20, status(pal::kGreen, Glyph::WriteToScanner)},
      {0x5750, "icon_information", 16, 16, icon(Glyph::Info, pal::kSky)},
      {0x5751, "icon_light", 16, 16, icon(Glyph::Light, {214, 170, 30})},
      {0x5752, "icon_buzzer", 16, 16, icon(Glyph::Buzzer, {150, 110, 190})},
      {0x5755, "revision_chooser", 620, 420,
       [](Canvas& c) {
         dialog_ground(c);
         c.glyph(Glyph::Mark, 22, 22, 26, pal::kBlue);
         c.text(60, 38, "New Configuration", 17, pal::kNavy, true);
         c.text(60, 58, "Choose the scanner's model, then the revision of its firmware.", 12, pal::kInk);
       }},
      {0x5756, "configuration_list", 680, 470, dialog_ground},
      {0x5757, "icon_package", 16, 16, icon(Glyph::Package, pal::kAmber)},
      {0x5760, "upgrade_blink", 24, 24,
       [](Canvas& c) {
         c.disc(12, 12, 11, {230, 120, 40});
         c.glyph(Glyph::Upgrade, 4, 4, 16, pal::kWhite);
       }},
      {0x5771, "tools_icon_0", 16, 16, icon(Glyph::Pencil, pal::kSlate)},
      {0x5772, "tools_icon_1", 16, 16, icon(Glyph::Gear, pal::kSlate)},
      {0x5774, "tool_editor", 100, 120, big(pal::kBlue, Glyph::Pencil, "Editor")},
      {0x5775, "tool_packager", 100, 120, big(pal::kAmber, Glyph::Box, "Packager")},
      {0x5776, "tool_downloader", 100, 120, big(pal::kGreen, Glyph::Download, "Downloader")},
      {0x5777, "tool_back", 60, 120, big({100, 102, 116}, Glyph::Back, "Close")},
      {0x5321, "conflict_choice", 340, 230, conflict_choice},
      {0x5322, "configuration_mode", 420, 260, configuration_mode},
      {0x5404, "panel_title_icon", 16, 16, icon(Glyph::Folder, folder_ink)},
      {0x5405, "panel_toggle", 16, 16, [](Canvas& c) { toggle(c, false); }},
      {0x5406, "panel_toggle_open", 16, 16, [](Canvas& c) { toggle(c, true); }},
      {0x5426, "label_picture", 16, 16, icon(Glyph::Document, pal::kNavy)},
      {0x6203, "browser_file", 16, 16, icon(Glyph::Document, pal::kSlate)},
      {0x6204, "browser_drive", 16, 16, icon(Glyph::Drive, pal::kSlate)},
      {0x6205, "browser_folder_open", 16, 16, icon(Glyph::FolderOpen, folder_ink)},
      {0x6206, "browser_folder", 16, 16, icon(Glyph::Folder, folder_ink)},
  };
}

// A 24-bit bottom-up BMP of the window size, white but for the key colour.
bool write_mask(const std::string& path) {
  const int w = 822, h = 610;
  const int stride = (w * 3 + 3) & ~3;
  std::vector<uint8_t> px(size_t(stride) * h, 0xFF);
  // Rounded corners: 4, 2, 1, 1 pixels of rows 0 to 3, mirrored on the right.
  const int cut[4] = {4, 2, 1, 1};
  for (int y = 0; y < 4; ++y)
    for (int i = 0; i < cut[y]; ++i)
      for (int x : {i, w - 1 - i}) {
        uint8_t* p = &px[size_t(h - 1 - y) * stride + size_t(x) * 3];
        p[0] = 0, p[1] = 0, p[2] = 0xFF;  // blue, green, red
      }
  auto le = [](std::vector<uint8_t>& v, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(value >> (8 * i)));
  };
  std::vector<uint8_t> file = {'B', 'M'};
  le(file, uint32_t(54 + px.size()), 4);
  le(file, 0, 4);
  le(file, 54, 4);
  le(file, 40, 4);
  le(file, w, 4);
  le(file, h, 4);
  le(file, 1, 2);
  le(file, 24, 2);
  le(file, 0, 4);
  le(file, uint32_t(px.size()), 4);
  le(file, 2835, 4);
  le(file, 2835, 4);
  le(file, 0, 4);
  le(file, 0, 4);
  file.insert(file.end(), px.begin(), px.end());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  std::string def = "# plenzo's pictures: the window, its tool bar, pages and status pictures.\n";
  for (const ClassPicture& p : pictures()) {
    Canvas pic(p.w, p.h);
    p.draw(pic);
    const std::string file = std::string("pl_") + p.name + ".png";
    if (!pic.save_png(folder + "img/" + file)) {
      std::fprintf(stderr, "cannot write %simg/%s\n", folder.c_str(), file.c_str());
      return 1;
    }
    char block[256];
    std::snprintf(block, sizeof block, "\n[BITMAP]\nname=%s\nid=0x%04X\npath=./img/%s\n", p.name, p.id, file.c_str());
    def += block;
  }
  FILE* f = std::fopen((folder + "character.def").c_str(), "wb");
  if (!f || std::fwrite(def.data(), 1, def.size(), f) != def.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %scharacter.def\n", folder.c_str());
    return 1;
  }
  if (!write_mask(folder + "img/mask.bmp")) {
    std::fprintf(stderr, "cannot write %simg/mask.bmp\n", folder.c_str());
    return 1;
  }
  Canvas parent(12, 9);
  parent.glyph(Glyph::Folder, 1, -1.5, 11, pal::kBlue);
  bool ok = parent.save_png(folder + "img/menu-parent.png");
  // Model pictures: the picture names of the map's modules (120 x 120 in the tip).
  for (const char* model : {"A334", "A334BT", "F384"}) {
    Canvas pic(120, 120);
    model_picture(pic, model);
    ok = pic.save_png(folder + "img/" + model + ".png") && ok;
  }
  if (!ok) {
    std::fprintf(stderr, "cannot write the pictures into %simg/\n", folder.c_str());
    return 1;
  }
  return 0;
}
