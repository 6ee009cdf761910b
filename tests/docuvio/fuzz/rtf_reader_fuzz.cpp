// Fuzz target: any bytes as a file the user opens, through the RTF reader.
// Nothing may be read out of bounds, and what comes back must hold together:
// every picture reference points at a picture whose data hold what its header
// claims or one left out (sized within the side limit all the same), every
// row has a cell for each definition.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "docuvio/rtf/rtf_document.h"

using namespace docuvio::rtf;

namespace {

void check_paragraph(const Document& d, const Paragraph& p) {
  for (const Inline& i : p.content) {
    if (const auto* ref = std::get_if<PictureRef>(&i)) {
      if (ref->index < 0 || ref->index >= static_cast<int>(d.pictures.size())) std::abort();
      const Picture& pic = d.pictures[ref->index];
      const int least = pic.left_out ? 0 : 1;
      if (pic.width < least || pic.height < least || pic.width > kMaxPictureSide || pic.height > kMaxPictureSide)
        std::abort();
      if (!pic.left_out && int64_t{pic.width} * pic.height > kMaxPicturePixels) std::abort();
      if (pic.shown_w() <= 0 || pic.shown_h() <= 0) std::abort();
    }
    if (const auto* run = std::get_if<Run>(&i)) {
      if (run->text.empty()) std::abort();
      if (run->props.font >= static_cast<int>(d.fonts.size())) std::abort();
      if (run->props.color >= static_cast<int>(d.colors.size())) std::abort();
    }
  }
}

void check(std::string_view input) {
  const auto doc = read(input);
  if (!doc) return;
  for (const Block& b : doc->blocks) {
    if (const auto* p = std::get_if<Paragraph>(&b)) {
      check_paragraph(*doc, *p);
      continue;
    }
    const Row& r = std::get<Row>(b);
    if (r.cells.size() != r.props.cells.size() || r.cells.empty() || r.cells.size() > kMaxCells) std::abort();
    int prev = r.props.left;
    for (const auto& c : r.props.cells) {
      if (c.right <= prev) std::abort();
      prev = c.right;
    }
    for (const Cell& c : r.cells) {
      if (c.paragraphs.empty()) std::abort();
      for (const Paragraph& p : c.paragraphs) check_paragraph(*doc, p);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  check(bytes);
  // Behind a document header, so that most inputs are read through.
  check("{\\rtf1\\ansi\\ansicpg936 " + bytes);
  return 0;
}
