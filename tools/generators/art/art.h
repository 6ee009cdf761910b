// The suite's drawing kit for build-time pictures: one palette, one face
// (Liberation Sans through fontconfig), and the icons every generator draws
// from the same vector descriptions, over cairo.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <string>

namespace kv::art {

struct Colour {
  uint8_t r, g, b, a = 255;
};

// The palette (data/ART.md shows it).
namespace palette {
constexpr Colour kNavy{40, 70, 110};        // title bar, ink on light ground
constexpr Colour kToolRow{210, 222, 236};   // tool-bar row
constexpr Colour kWindow{233, 238, 244};    // window ground
constexpr Colour kPaper{246, 248, 251};     // dialog and page ground
constexpr Colour kLine{153, 177, 206};      // frames and rules
constexpr Colour kInk{38, 50, 66};          // body text
constexpr Colour kWhite{255, 255, 255};
// The commands' colours carry white captions at 5:1 or better.
constexpr Colour kBlue{58, 108, 178};
constexpr Colour kGreen{34, 122, 82};
constexpr Colour kAmber{160, 96, 20};
constexpr Colour kPlum{150, 74, 132};
constexpr Colour kSlate{88, 106, 126};
constexpr Colour kTeal{24, 116, 140};
constexpr Colour kOlive{112, 112, 36};
constexpr Colour kRed{210, 60, 50};
constexpr Colour kSky{80, 140, 210};
}  // namespace palette

Colour darker(Colour c, double by = 2.0 / 3.0);
Colour lighter(Colour c, double towards_white);

// For shapes the canvas has no call for.
void set_source(cairo_t* cr, Colour c);
void rounded_path(cairo_t* cr, double x, double y, double w, double h, double radius);
// From `top` at y0 to `bottom` at y1; the caller destroys it.
cairo_pattern_t* vertical_gradient(double y0, double y1, Colour top, Colour bottom);

// The glyphs an icon can carry; each is drawn in a unit box scaled to its size.
enum class Glyph {
  Folder,
  FolderOpen,
  Document,
  ConfigDocument,
  InfoDocument,
  Package,
  Keyboard,
  Drive,
  WriteToScanner,    // an arrow down into a hand-held scanner
  ReadFromScanner,   // an arrow up out of the same scanner
  Chip,              // firmware upgrade
  Upgrade,           // an arrow up out of a bar
  Wrench,
  Info,
  Help,
  Minimise,
  Close,
  Pencil,
  Box,
  Download,
  Back,
  Cross,
  Tick,
  Hourglass,
  Plug,
  Light,
  Buzzer,
  Gear,
  Mark,              // the suite's mark: a scanner over barcode bars
  InfoMark,          // the marks of message icons, without a ring
  Exclamation,
  QuestionMark,
  Save,              // a floppy disk
  Play,              // run: a triangle pointing right
  Printer,
  Scissors,          // cut
  Copy,              // two sheets, one over the other
  Clipboard,         // paste
  Magnifier,         // find
  Undo,              // an arrow turning back to the left
  Redo,              // the same turning to the right
  Exit,              // an arrow out through a door
};

class Canvas {
 public:
  Canvas(int w, int h);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  int width() const { return w_; }
  int height() const { return h_; }

  void fill(Colour c);
  void rect(double x, double y, double w, double h, Colour c);
  void rounded(double x, double y, double w, double h, double radius, Colour fill);
  void rounded_frame(double x, double y, double w, double h, double radius, Colour line, double width = 1);
  void frame(double x, double y, double w, double h, Colour line);
  void vgradient(double x, double y, double w, double h, Colour top, Colour bottom);
  void rounded_vgradient(double x, double y, double w, double h, double radius, Colour top, Colour bottom);
  void disc(double cx, double cy, double r, Colour c);
  // A raised face in the base colour, as tool-bar tiles and push buttons
  // show it: a darker rim, inside it an edge lit at the top and shaded at the
  // bottom, and a face lighter at the top than at the bottom; pressed, the
  // light comes from below and the face sinks darker.
  void raised(double x, double y, double w, double h, double radius, Colour base, bool pressed = false);
  // Text with its left (align 0), centre (1) or right (2) at x, baseline at y.
  void text(double x, double y, const std::string& utf8, double size, Colour c, bool bold = false, int align = 0);
  double text_width(const std::string& utf8, double size, bool bold = false);
  // A glyph in the box (x, y, size, size), in one ink colour.
  void glyph(Glyph g, double x, double y, double size, Colour ink);
  // Every pixel from row y down becomes transparent.
  void clear_from(int y);

  // Straight (not premultiplied) RGBA PNG.
  bool save_png(const std::string& path) const;

 private:
  int w_, h_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// The icons of message boxes, one per kind of message, the same in plenzo's
// boxes and the Qt programs' (data/ART.md): a disc lit from above with its
// mark in white (error red with a cross, question green, information blue),
// and for a warning an amber triangle with a dark mark.
enum class MessageIcon { Error, Warning, Question, Information };
// Draws the icon over the whole canvas (its shapes are set on 32 x 32).
void message_icon(Canvas& c, MessageIcon kind);

// What a picture generator draws with, brought in at once by
// `using namespace kv::art::drawing;`.
namespace drawing {
using kv::art::Canvas;
using kv::art::Colour;
using kv::art::darker;
using kv::art::Glyph;
using kv::art::lighter;
namespace pal = kv::art::palette;
}  // namespace drawing

}  // namespace kv::art
