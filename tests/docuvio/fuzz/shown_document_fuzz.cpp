// Fuzz target: any bytes as a file the user opens, from the RTF reader's
// model to the document the viewer shows: the text document with its picture
// objects (DIB, PNG and JPEG decoded at the size drawn), paginated and drawn
// page by page as the preview does.
//
// What must hold: pages follow each other through the text.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <QGuiApplication>
#include <QImage>
#include <QTextDocument>

#include "docuvio/core/print_preview.h"
#include "docuvio/core/text_document.h"
#include "docuvio/rtf/rtf_document.h"

namespace {

// A small page, so that a sheet takes several and each draws quickly.
constexpr int kPageW = 5760, kPageH = 8640;  // 4 x 6 inches in twips
constexpr int kPagesDrawn = 4;

void show(std::string_view input) {
  const auto model = docuvio::rtf::read(input);
  if (!model) return;
  std::unique_ptr<QTextDocument> doc(docuvio::new_text_document());
  docuvio::build_document(*model, doc.get());
  const docuvio::Margins margins{360, 360, 360, 360};
  const auto pages = docuvio::paginate(*doc, kPageW, kPageH, margins);
  int previous = -1;
  for (const auto& p : pages) {
    if (p.first_char <= previous || (p.next_char != -1 && p.next_char <= p.first_char)) std::abort();
    previous = p.first_char;
  }
  QImage picture = docuvio::blank_page_picture(kPageW, kPageH);
  for (size_t i = 0; i < pages.size() && i < kPagesDrawn; ++i) {
    docuvio::ImageTarget target(picture);
    docuvio::render_page(*doc, pages[i], QSize(kPageW, kPageH), target, margins);
  }
}

}  // namespace

// Fontconfig keeps the patterns of the faces Qt has asked for; they are its
// cache, not the viewer's leaks.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  show(bytes);
  // Behind a document header, so that most inputs are read through.
  show("{\\rtf1\\ansi\\ansicpg936 " + bytes);
  return 0;
}
