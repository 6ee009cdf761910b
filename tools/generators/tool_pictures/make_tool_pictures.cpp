// Draws the script tools' and the viewer's pictures (the editor's tool-bar,
// menu and marker images; the launcher's buttons, banner and logo; the program
// icons and About pictures of the editor, launcher, packager and downloader;
// Docuvio's tool-bar images; the message boxes' icons) with the suite's drawing kit
// (tools/generators/art), in the palette and style data/ART.md describes.
//   make_tool_pictures <folder> <program> <id>...
// writes <folder>/<id>.png for each id; an id the program has no picture for
// fails the run, so every picture the resources name is drawn.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "art.h"

namespace {

using namespace kv::art::drawing;

using kv::art::rounded_path;
using kv::art::set_source;

// A square tile in the command's colour, lit from above, with a darker rim.
void tile(Canvas& c, double x, double y, double s, Colour base) {
  const double r = s * 0.18;
  c.rounded_vgradient(x, y, s, s, r, lighter(base, 0.28), darker(base, 0.86));
  const double rim = s >= 48 ? 2 : 1;
  c.rounded_frame(x, y, s, s, r, darker(base, 0.72), rim);
}

// A program or button picture: the tile with its glyph in white, and a
// second glyph on a badge in the lower right corner when the picture is large
// enough to read it.
void tile_icon(Canvas& c, Colour base, Glyph main, const Glyph* badge = nullptr) {
  const double s = c.width();
  const double m = s >= 64 ? s * 0.06 : 0;
  tile(c, m, m, s - 2 * m, base);
  if (!badge || s < 24) {
    const double g = s * 0.62;
    c.glyph(main, (s - g) / 2, (s - g) / 2, g, pal::kWhite);
    return;
  }
  const double g = s * 0.56;
  c.glyph(main, s * 0.13, s * 0.11, g, pal::kWhite);
  const double br = s * 0.2, bx = s * 0.7, by = s * 0.7;
  c.disc(bx, by, br + s * 0.03, lighter(base, 0.85));
  c.disc(bx, by, br, darker(base, 0.7));
  const double bg = br * 1.3;
  c.glyph(*badge, bx - bg / 2, by - bg / 2, bg, pal::kWhite);
}

// The inks of a 16 x 16 tool-bar picture; the disabled pictures draw the same
// shapes in greys.
struct Inks {
  Colour ink, accent, paper;
};
constexpr Inks kGreyed{{150, 156, 166}, {178, 184, 192}, {240, 241, 243}};

// A sheet of paper under the document glyph's outline.
void paper(Canvas& c, double x, double y, double size, Colour fill) {
  cairo_t* cr = c.cr();
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, size / 16, size / 16);
  cairo_move_to(cr, 3.5, 1.5), cairo_line_to(cr, 10, 1.5), cairo_line_to(cr, 13, 4.5);
  cairo_line_to(cr, 13, 14.5), cairo_line_to(cr, 3.5, 14.5);
  cairo_close_path(cr);
  set_source(cr, fill);
  cairo_fill(cr);
  cairo_restore(cr);
}

// A small round badge with a white glyph, for the corner of a 16 x 16 picture.
void badge(Canvas& c, double cx, double cy, double r, Colour base, Glyph g) {
  c.disc(cx, cy, r + 1, pal::kWhite);
  c.disc(cx, cy, r, base);
  c.glyph(g, cx - r * 0.95, cy - r * 0.95, r * 1.9, pal::kWhite);
}

void new_file(Canvas& c, const Inks& k) {
  paper(c, 0, 0, 16, k.paper);
  c.glyph(Glyph::Document, 0, 0, 16, k.ink);
  // A star of four rays in the corner: something new.
  cairo_t* cr = c.cr();
  set_source(cr, k.accent);
  cairo_set_line_width(cr, 1.4);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 12.5, 0.8), cairo_line_to(cr, 12.5, 6.2);
  cairo_move_to(cr, 9.8, 3.5), cairo_line_to(cr, 15.2, 3.5);
  cairo_stroke(cr);
  c.disc(12.5, 3.5, 1.3, k.accent);
}

void open_file(Canvas& c, const Inks& k) { c.glyph(Glyph::FolderOpen, 0, 0, 16, k.ink); }

void save(Canvas& c, const Inks& k, double size) {
  c.rounded(2 * size / 16, 2 * size / 16, 12 * size / 16, 12 * size / 16, 1, lighter(k.ink, 0.75));
  c.glyph(Glyph::Save, 0, 0, size, k.ink);
}

void save_as(Canvas& c, const Inks& k) {
  save(c, k, 14);
  c.rounded(7, 6, 9, 10, 2, pal::kWhite);
  c.glyph(Glyph::Pencil, 7, 7, 9, k.accent);
}

void parse(Canvas& c, const Inks& k) {
  paper(c, -1, 0, 16, k.paper);
  c.glyph(Glyph::Document, -1, 0, 16, k.ink);
  badge(c, 11.5, 11.5, 3.8, k.accent, Glyph::Tick);
}

void run(Canvas& c, const Inks& k) { c.glyph(Glyph::Play, 0, 0, 16, k.ink); }

// Docuvio's tool-bar images: glyphs in colour over paper where they show a
// sheet, as the editor's.
void print(Canvas& c, const Inks& k) {
  c.rect(4.5, 1.5, 7, 4.5, k.paper);
  c.rounded(1.5, 6, 13, 5.5, 1, lighter(k.ink, 0.7));
  c.rect(4.5, 9.5, 7, 5, k.paper);
  c.glyph(Glyph::Printer, 0, 0, 16, k.ink);
}

void cut(Canvas& c, const Inks& k) { c.glyph(Glyph::Scissors, 0, 0, 16, k.ink); }

void copy(Canvas& c, const Inks& k) {
  c.rect(1.5, 1.5, 8.5, 10, k.paper);
  c.rect(5.5, 4.5, 9, 10, k.paper);
  c.glyph(Glyph::Copy, 0, 0, 16, k.ink);
}

void paste(Canvas& c, const Inks& k) {
  c.rounded(2.5, 2.5, 11, 12, 1.5, lighter(k.ink, 0.55));
  c.rect(4, 5, 8, 8.5, k.paper);
  c.glyph(Glyph::Clipboard, 0, 0, 16, k.ink);
}

void find(Canvas& c, const Inks& k) {
  c.disc(6.5, 6.5, 4.4, k.paper);
  c.glyph(Glyph::Magnifier, 0, 0, 16, k.ink);
}

void preview(Canvas& c, const Inks& k) {
  paper(c, -1, 0, 16, k.paper);
  c.glyph(Glyph::Document, -1, 0, 16, k.ink);
  c.disc(9.8, 9.8, 5, pal::kWhite);
  c.disc(9, 9, 3.2, lighter(k.accent, 0.8));
  c.glyph(Glyph::Magnifier, 4.5, 4.5, 11.5, k.accent);
}

void input_source(Canvas& c, const Inks& k) { c.glyph(Glyph::Plug, 0, 0, 16, k.ink); }

// The error line's marker in the gutter: a red arrow pointing at the line.
void error_marker(Canvas& c) {
  cairo_t* cr = c.cr();
  cairo_move_to(cr, 1.5, 5), cairo_line_to(cr, 8, 5), cairo_line_to(cr, 8, 1.8), cairo_line_to(cr, 14.5, 8);
  cairo_line_to(cr, 8, 14.2), cairo_line_to(cr, 8, 11), cairo_line_to(cr, 1.5, 11);
  cairo_close_path(cr);
  set_source(cr, pal::kRed);
  cairo_fill_preserve(cr);
  set_source(cr, darker(pal::kRed, 0.7));
  cairo_set_line_width(cr, 1);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// The launcher's banner: a navy band that fades out to both ends, the
// product's mark and name on it. Rows 0 to 3 stay clear.
void banner(Canvas& c) {
  cairo_t* cr = c.cr();
  const double w = c.width();
  cairo_pattern_t* fill = kv::art::vertical_gradient(4, 37, lighter(pal::kNavy, 0.18), darker(pal::kNavy, 0.85));
  cairo_pattern_t* fade = cairo_pattern_create_linear(0, 0, w, 0);
  cairo_pattern_add_color_stop_rgba(fade, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(fade, 0.18, 0, 0, 0, 0.95);
  cairo_pattern_add_color_stop_rgba(fade, 0.82, 0, 0, 0, 0.95);
  cairo_pattern_add_color_stop_rgba(fade, 1, 0, 0, 0, 0);
  cairo_save(cr);
  rounded_path(cr, 0, 4, w, 33, 8);
  cairo_clip(cr);
  cairo_set_source(cr, fill);
  cairo_mask(cr, fade);
  cairo_restore(cr);
  cairo_pattern_destroy(fill);
  cairo_pattern_destroy(fade);
  const char* name = "Ferroquill Premium  -  Script Tools";
  const double size = 21, tw = c.text_width(name, size, true);
  const double x = (w - tw + 30) / 2;
  c.glyph(Glyph::Mark, x - 32, 9, 22, lighter(pal::kBlue, 0.6));
  c.text(x, 28, name, size, pal::kWhite, true);
}

// The launcher's logo at the window's top left: a tab hanging from the top
// edge with the quill and the product's initials.
void logo(Canvas& c) {
  c.rounded_vgradient(4, -10, 80, 64, 9, darker(pal::kNavy, 0.9), lighter(pal::kNavy, 0.15));
  c.rect(4, 0, 80, 2, pal::kBlue);
  c.glyph(Glyph::Pencil, 10, 14, 26, lighter(pal::kAmber, 0.35));
  c.text(62, 38, "FQ", 22, pal::kWhite, true, 1);
  c.rect(42, 44, 40, 2, lighter(pal::kBlue, 0.4));
}

constexpr Glyph kPencil = Glyph::Pencil, kDocument = Glyph::Document, kMark = Glyph::Mark;

void editor_icon(Canvas& c) { tile_icon(c, pal::kBlue, Glyph::Document, &kPencil); }
void packager_icon(Canvas& c) { tile_icon(c, pal::kAmber, Glyph::Package, &kDocument); }
void downloader_icon(Canvas& c) { tile_icon(c, pal::kGreen, Glyph::Download, &kMark); }
void launcher_icon(Canvas& c) { tile_icon(c, pal::kSlate, Glyph::Wrench, &kDocument); }
void about_icon(Canvas& c) { tile_icon(c, pal::kTeal, Glyph::Info); }

struct Picture {
  int w, h;
  std::function<void(Canvas&)> draw;
};

using Set = std::map<int, Picture>;

Set editor_pictures() {
  const Inks file{darker(pal::kBlue, 0.8), pal::kAmber, pal::kWhite};
  const Inks check{darker(pal::kBlue, 0.8), pal::kGreen, pal::kWhite};
  auto icon = [](std::function<void(Canvas&)> f) { return Picture{16, 16, std::move(f)}; };
  return {
      {107, {32, 32, editor_icon}},
      {137, icon(error_marker)},
      {139, icon([=](Canvas& c) { new_file(c, file); })},
      {136, icon([](Canvas& c) { open_file(c, {pal::kAmber, pal::kAmber, pal::kWhite}); })},
      {144, icon([=](Canvas& c) { save(c, file, 16); })},
      {145, icon([=](Canvas& c) { save_as(c, file); })},
      {143, icon([=](Canvas& c) { parse(c, check); })},
      {142, icon([](Canvas& c) { run(c, {pal::kGreen, pal::kGreen, pal::kWhite}); })},
      {140, icon([](Canvas& c) { input_source(c, {pal::kSlate, pal::kSlate, pal::kWhite}); })},
      // The disabled Save, Save As, Parse Script and Run Script.
      {149, icon([](Canvas& c) { save(c, kGreyed, 16); })},
      {150, icon([](Canvas& c) { save_as(c, kGreyed); })},
      {147, icon([](Canvas& c) { parse(c, kGreyed); })},
      {148, icon([](Canvas& c) { run(c, kGreyed); })},
  };
}

Set launcher_pictures() {
  return {
      {107, {32, 32, launcher_icon}},    {114, {48, 48, launcher_icon}},  {131, {128, 128, editor_icon}},
      {135, {128, 128, packager_icon}},  {133, {128, 128, downloader_icon}}, {132, {128, 128, about_icon}},
      {136, {551, 41, banner}},          {138, {88, 59, logo}},
  };
}

// Docuvio's ids: docuvio/ui/resource_ids.h.
Set docuvio_pictures() {
  const Inks file{darker(pal::kBlue, 0.8), pal::kAmber, pal::kWhite};
  const Inks edit{darker(pal::kSlate, 0.85), pal::kBlue, pal::kWhite};
  const Inks board{darker(pal::kAmber, 0.8), pal::kAmber, pal::kWhite};
  const Inks find_ink{darker(pal::kSlate, 0.85), pal::kSlate, lighter(pal::kSky, 0.8)};
  const Inks undo{darker(pal::kBlue, 0.8), pal::kBlue, pal::kWhite};
  const Inks exit{darker(pal::kRed, 0.85), pal::kRed, pal::kWhite};
  const Inks look{darker(pal::kBlue, 0.8), darker(pal::kTeal, 0.65), pal::kWhite};
  auto icon = [](std::function<void(Canvas&)> f) { return Picture{16, 16, std::move(f)}; };
  auto glyph = [](Glyph g, Inks k) { return Picture{16, 16, [=](Canvas& c) { c.glyph(g, 0, 0, 16, k.ink); }}; };
  return {
      {110, icon([](Canvas& c) { open_file(c, {pal::kAmber, pal::kAmber, pal::kWhite}); })},
      {111, icon([=](Canvas& c) { save(c, file, 16); })},
      {112, icon([=](Canvas& c) { print(c, file); })},
      {113, glyph(Glyph::Exit, exit)},
      {114, icon([=](Canvas& c) { cut(c, edit); })},
      {115, icon([=](Canvas& c) { copy(c, file); })},
      {116, icon([=](Canvas& c) { paste(c, board); })},
      {117, icon([=](Canvas& c) { find(c, find_ink); })},
      {118, glyph(Glyph::Undo, undo)},
      {119, glyph(Glyph::Redo, undo)},
      {120, icon([=](Canvas& c) { preview(c, look); })},
      // The disabled Cut, Copy, Paste, Undo and Redo.
      {134, icon([](Canvas& c) { cut(c, kGreyed); })},
      {135, icon([](Canvas& c) { copy(c, kGreyed); })},
      {136, icon([](Canvas& c) { paste(c, kGreyed); })},
      {138, glyph(Glyph::Undo, kGreyed)},
      {139, glyph(Glyph::Redo, kGreyed)},
  };
}

Set packager_pictures() { return {{107, {32, 32, packager_icon}}, {135, {48, 48, packager_icon}}}; }

// The message boxes' icons every Qt program shows (kvqtapp): error, warning,
// question, information, as plenzo's boxes show them.
Set message_box_pictures() {
  auto icon = [](kv::art::MessageIcon kind) {
    return Picture{32, 32, [kind](Canvas& c) { kv::art::message_icon(c, kind); }};
  };
  return {{1, icon(kv::art::MessageIcon::Error)},
          {2, icon(kv::art::MessageIcon::Warning)},
          {3, icon(kv::art::MessageIcon::Question)},
          {4, icon(kv::art::MessageIcon::Information)}};
}

Set downloader_pictures() {
  return {{107, {32, 32, downloader_icon}}, {108, {16, 16, downloader_icon}}, {117, {48, 48, downloader_icon}}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <folder> <editor|launcher|packager|downloader|docuvio|qtapp> <id>...\n",
                 argv[0]);
    return 2;
  }
  const std::map<std::string, std::function<Set()>> programs = {{"editor", editor_pictures},
                                                                 {"launcher", launcher_pictures},
                                                                 {"packager", packager_pictures},
                                                                 {"downloader", downloader_pictures},
                                                                 {"docuvio", docuvio_pictures},
                                                                 {"qtapp", message_box_pictures}};
  const auto program = programs.find(argv[2]);
  if (program == programs.end()) {
    std::fprintf(stderr, "no pictures for %s\n", argv[2]);
    return 2;
  }
  const Set set = program->second();
  const std::string folder = argv[1];
  for (int i = 3; i < argc; ++i) {
    const int id = std::atoi(argv[i]);
    const auto p = set.find(id);
    if (p == set.end()) {
      std::fprintf(stderr, "%s has no picture %s\n", argv[2], argv[i]);
      return 1;
    }
    Canvas c(p->second.w, p->second.h);
    p->second.draw(c);
    const std::string path = folder + "/" + std::to_string(id) + ".png";
    if (!c.save_png(path)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
