// The font service over FreeType. Faces are found through a private
// fontconfig configuration read from "fonts.conf" beside the program (the
// system's configuration is never loaded): TrueType only, "arial" and
// "Arial" give Liberation Sans, "Times New Roman" Liberation Serif, the
// alias face U+51BC U+6781 WenQuanYi Micro Hei, any other name Liberation
// Sans. A code the face lacks is taken from the first admitted face that
// has it. An East Asian face (WenQuanYi) draws only the East Asian wide
// characters itself and takes every other one from the first Western face
// that has it, so that punctuation in Western text stays narrow. Bold and
// italic are synthesised when the file a glyph comes from lacks them.
//
// Sizes follow the character height: FT_Set_Pixel_Sizes(0, height). Ascent
// and descent come from the OS/2 table's Windows metrics, the external
// leading from the hhea line gap by the Windows rule, the widest character
// from hhea, each scaled and rounded the same way. Bitmaps are hinted
// monochrome renderings; outlines are the hinted outlines in 16.16.
#pragma once
#include <memory>
#include <string>

#include "text/font_service.h"

namespace kv::raster {

// What a face name resolves to.
struct FontChoice {
  std::string file;
  int index = 0;
  std::string family;  // the first family name of the file
  bool synthetic_bold = false, synthetic_italic = false;
  bool east_asian = false;  // made for Chinese, Japanese or Korean
};

// The FreeType library, the fontconfig configuration and the faces, loaded
// at the first font asked for and given back with the service; its owner
// (the UI context's render part, a test, a benchmark) outlives the glyph
// caches that use it. Without FreeType, the configuration file or a
// matching font, its fonts are null (no text).
class FreeTypeFontService final : public FontService {
 public:
  FreeTypeFontService();
  ~FreeTypeFontService() override;
  FreeTypeFontService(const FreeTypeFontService&) = delete;
  FreeTypeFontService& operator=(const FreeTypeFontService&) = delete;

  FontHandle* create_font(const char16_t* face, int32_t height, int32_t italic, int32_t bold) override;
  void delete_font(FontHandle* font) override;
  bool text_metrics(FontHandle* font, TextMetrics* out) override;
  uint32_t glyph(FontHandle* font, char16_t code, int32_t format, GlyphMetrics* metrics, uint32_t size,
                 void* buffer) override;
  // What the face name resolves to; false when nothing matches.
  bool resolve(const char16_t* face, int italic, int bold, FontChoice* out);

 private:
  class Engine;
  std::unique_ptr<Engine> engine_;
};

// The configuration file: "fonts.conf" in the program's folder.
std::string freetype_config_path();

}  // namespace kv::raster
