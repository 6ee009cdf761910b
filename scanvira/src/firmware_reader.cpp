/*
 * Reads the header of a firmware file and answers questions about it. ReadFirmwareHeader keeps the
 * last header that read without error, together with a marked flag, under one mutex;
 * FirmwareHeaderMarked and KeptFirmwareHeader read that state back as copies. ReadFirmwareInfo and
 * ReadFirmwareParamBlock read the header again on each call and leave the kept state alone. Both
 * decide their case through the model feature lists, looked up with the last word of the header's
 * model text.
 */
#include "scanvira/firmware_reader.h"

#include <mutex>
#include <sstream>
#include <vector>

#include "scan/text_helpers.h"
#include "scanvira/lookups.h"

namespace kv::scanvira {

namespace {

std::mutex g_lock;
FirmwareHeader g_header;
bool g_marked = false;

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  // Splits on any run of whitespace, so repeated spaces give no empty words.
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string last_word(const std::string& text) {
  const std::vector<std::string> w = words_of(text);
  // Text with no words gives an empty string, which then reaches the feature lookup as the module.
  return w.empty() ? std::string() : w.back();
}

bool model_uses(const char* list, const FirmwareHeader& h) {
  // Only the last word counts: a model text of "KESTRAVON F344" is checked as "F344". Only a
  // lookup result of exactly 1 means yes.
  return ModelHasFeature(list, last_word(h.model).c_str(), h.version.c_str()) == 1;
}

}  // namespace

int ReadFirmwareHeader(const std::string& path) {
  {
    std::lock_guard lk(g_lock);
    // The mark is cleared before the file is read, so a failed read leaves it false while the
    // previous header still sits in g_header.
    g_marked = false;
  }
  FirmwareHeader h;
  const int r = ReadFirmwareHeaderFile(path, &h);
  if (r != 0) return r;
  std::lock_guard lk(g_lock);
  g_header = std::move(h);
  g_marked = true;
  return 0;
}

bool FirmwareHeaderMarked() {
  std::lock_guard lk(g_lock);
  return g_marked;
}

FirmwareHeader KeptFirmwareHeader() {
  std::lock_guard lk(g_lock);
  return g_header;
}

int ReadFirmwareInfo(const std::string& path, char* vendor, char* model, char* version) {
  FirmwareHeader h;
  const int r = ReadFirmwareHeaderFile(path, &h);
  if (r != 0) return r;
  std::string v = h.vendor, m = h.model;
  if (model_uses("HOST_AD_OLD", h) && v.find("ZEVO") != std::string::npos) {
    // The old files name the module in the vendor text: "ZEVO KESTRAVON F344".
    const std::vector<std::string> w = words_of(h.vendor);
    // Example: "ZEVO KESTRAVON F344" gives vendor "ZEVO KESTRAVON" and model "F344"; with only two
    // words the model comes out empty.
    v = w.size() >= 2 ? w[0] + " " + w[1] : h.vendor;
    m = w.size() >= 3 ? w[2] : std::string();
  }
  // Each output gets at most 128 characters, so every caller buffer must hold that many.
  constexpr size_t kTextOut = 128;
  kv::scan::copy_text(vendor, kTextOut, v);
  kv::scan::copy_text(model, kTextOut, m);
  kv::scan::copy_text(version, kTextOut, h.version);
  return 0;
}

int ReadFirmwareParamBlock(const std::string& path, uint8_t* buffer) {
  FirmwareHeader h;
  const int r = ReadFirmwareHeaderFile(path, &h);
  if (r != 0) return r;
  // Both host lists share kParamBlockAtAd; any other model's block starts right after the header.
  const size_t at = model_uses("HOST_AD", h) || model_uses("HOST_AD_OLD", h) ? kParamBlockAtAd : kFirmwareHeaderSize;
  return kv::ReadFirmwareParamBlock(path, at, h.image_key, buffer);
}

}  // namespace kv::scanvira
