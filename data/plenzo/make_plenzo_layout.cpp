// Writes plenzo's own picture skin into the program folder given as the only
// argument: character.def (one BITMAP class per picture the main window and
// its pages show), the plain pictures it names under img/, the window mask
// img/mask.bmp (822 x 610, pure red in the corner pixels to cut), the tree
// tip's img/menu-parent.png and the model pictures of the map's modules.
// Every picture is flat colour with a darker frame, so one pixel tells them
// apart on screen.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Colour {
  uint8_t r, g, b;
};

struct Picture {
  int w, h;
  std::vector<uint8_t> rgba;
  Picture(int width, int height, Colour fill) : w(width), h(height), rgba(size_t(width) * height * 4) {
    rect(0, 0, w, h, fill);
  }
  void rect(int x, int y, int rw, int rh, Colour c) {
    for (int j = y; j < y + rh && j < h; ++j)
      for (int i = x; i < x + rw && i < w; ++i) {
        uint8_t* p = &rgba[(size_t(j) * w + i) * 4];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
      }
  }
  void frame(Colour c, int fh) {
    rect(0, 0, w, 1, c);
    rect(0, fh - 1, w, 1, c);
    rect(0, 0, 1, fh, c);
    rect(w - 1, 0, 1, fh, c);
  }
  // Rows from y down become fully transparent.
  void clear_from(int y) {
    for (int j = y; j < h; ++j)
      for (int i = 0; i < w; ++i) rgba[(size_t(j) * w + i) * 4 + 3] = 0;
  }
  bool save_png(const std::string& path) const {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
  }
};

Colour darker(Colour c) { return {uint8_t(c.r * 2 / 3), uint8_t(c.g * 2 / 3), uint8_t(c.b * 2 / 3)}; }

struct ClassPicture {
  int id;
  const char* name;
  int w, h;
  Colour colour;
};

// Sizes the layout relies on: the background is the whole window; the two
// title-bar sprites fit right of x 753; the tool-bar row starts at x 8. A
// sprite picture (tool bar, title bar, tools page) is twice its shift high:
// the look in the upper half, the lower half transparent. Shown shifted
// down, or unshifted under the mouse, it keeps the pointer inside it either
// way, so the hover does not flicker.
const ClassPicture kPictures[] = {
    {0x5710, "window_background", 822, 610, {233, 238, 244}},
    {0x5711, "config_background", 822, 520, {244, 246, 250}},
    {0x5701, "tool_file", 60, 72, {92, 136, 196}},
    {0x5702, "tool_download", 60, 72, {84, 160, 120}},
    {0x5703, "tool_upload", 60, 72, {196, 150, 70}},
    {0x5704, "tool_upgrade", 60, 72, {170, 96, 150}},
    {0x5705, "tool_tools", 60, 72, {100, 120, 140}},
    {0x5706, "tool_about", 60, 72, {120, 170, 190}},
    {0x5707, "tool_help", 60, 72, {150, 150, 90}},
    {0x5708, "title_minimise", 32, 32, {200, 210, 225}},
    {0x5709, "title_close", 30, 32, {220, 90, 80}},
    {0x5720, "tree_icon_0", 16, 16, {120, 140, 180}},
    {0x5721, "tree_icon_1", 16, 16, {140, 160, 200}},
    {0x5722, "tree_icon_2", 16, 16, {160, 180, 210}},
    {0x5723, "tree_icon_3", 16, 16, {180, 200, 220}},
    {0x5730, "config_icon", 16, 16, {90, 130, 170}},
    {0x5740, "title_download", 822, 60, {206, 228, 214}},
    {0x5741, "title_upload", 822, 60, {240, 226, 200}},
    {0x5742, "title_upgrade", 822, 60, {232, 212, 228}},
    {0x5743, "title_diagnostic", 822, 60, {208, 222, 238}},
    {0x5773, "title_tools", 822, 60, {222, 226, 232}},
    {0x5744, "status_error", 48, 48, {210, 60, 50}},
    {0x5745, "status_upgrading", 48, 48, {170, 96, 150}},
    {0x5746, "status_uploading", 48, 48, {196, 150, 70}},
    {0x5747, "status_busy", 48, 48, {120, 140, 170}},
    {0x5748, "status_finished", 48, 48, {70, 170, 90}},
    {0x5749, "status_connecting", 48, 48, {80, 140, 210}},
    {0x574A, "status_downloading", 48, 48, {84, 160, 120}},
    {0x5750, "icon_information", 16, 16, {80, 140, 210}},
    {0x5751, "icon_light", 16, 16, {230, 200, 60}},
    {0x5752, "icon_buzzer", 16, 16, {150, 110, 190}},
    {0x5755, "revision_chooser", 620, 420, {240, 243, 248}},
    {0x5756, "configuration_list", 680, 470, {240, 243, 248}},
    {0x5757, "icon_package", 16, 16, {170, 130, 90}},
    {0x5760, "upgrade_blink", 24, 24, {230, 120, 40}},
    {0x5771, "tools_icon_0", 16, 16, {110, 130, 150}},
    {0x5772, "tools_icon_1", 16, 16, {130, 150, 170}},
    {0x5774, "tool_editor", 100, 120, {92, 136, 196}},
    {0x5775, "tool_packager", 100, 120, {196, 150, 70}},
    {0x5776, "tool_downloader", 100, 120, {84, 160, 120}},
    {0x5777, "tool_back", 60, 120, {150, 150, 160}},
    {0x5321, "conflict_choice", 340, 230, {246, 246, 246}},
    {0x5322, "configuration_mode", 420, 260, {246, 246, 246}},
    {0x5404, "panel_title_icon", 16, 16, {120, 150, 190}},
    {0x5405, "panel_toggle", 16, 16, {150, 150, 150}},
    {0x5406, "panel_toggle_open", 16, 16, {170, 170, 170}},
    {0x5426, "label_picture", 16, 16, {140, 140, 140}},
    {0x6203, "browser_file", 16, 16, {200, 200, 200}},
    {0x6204, "browser_drive", 16, 16, {120, 120, 120}},
    {0x6205, "browser_folder_open", 16, 16, {230, 190, 100}},
    {0x6206, "browser_folder", 16, 16, {220, 180, 90}},
};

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
  for (const ClassPicture& p : kPictures) {
    Picture pic(p.w, p.h, p.colour);
    const bool sprite = (p.id >= 0x5701 && p.id <= 0x5709) || (p.id >= 0x5774 && p.id <= 0x5777);
    pic.frame(darker(p.colour), sprite ? p.h / 2 : p.h);
    if (sprite) pic.clear_from(p.h / 2);
    if (p.id == 0x5710) {
      pic.rect(0, 0, p.w, 30, {40, 70, 110});        // title bar
      pic.rect(0, 30, p.w, 44, {210, 222, 236});     // tool-bar row
    }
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
  Picture parent(12, 9, {92, 136, 196});
  parent.frame({40, 70, 110}, parent.h);
  bool ok = parent.save_png(folder + "img/menu-parent.png");
  // Model pictures: the picture names of the map's modules (120 x 120 in the tip).
  for (const char* model : {"A334", "A334BT", "F384"}) {
    Picture pic(120, 120, {226, 232, 240});
    pic.rect(30, 20, 60, 80, {70, 80, 96});
    pic.frame({120, 130, 146}, pic.h);
    ok = pic.save_png(folder + "img/" + model + ".png") && ok;
  }
  if (!ok) {
    std::fprintf(stderr, "cannot write the pictures into %simg/\n", folder.c_str());
    return 1;
  }
  return 0;
}
