/*
 * Decides which script packages a scanner can take from its identity block. The first four or five
 * bytes pick one of three vendor tables. The model text is matched against each row's name as a
 * prefix, and its firmware against the row's minimum. The first row passing both tests gives the
 * class. Rows are tried in order, so a shorter name that prefixes longer ones shadows them
 * whenever its firmware test passes.
 */
#include "downloader_core/model_table.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>

namespace kv::downloader {

namespace {

// The maker's scanners (vendor tag "ZEVO"), in the order they are tried.
constexpr ModelRow kMaker[] = {
    {"F084", "2.01", 0},    {"F081", "2.01", 0},    {"F814", "2.01", 0},    {"F811", "2.01", 0},
    {"F314", "2.01", 0},    {"F311", "2.01", 0},    {"F364", "1.05", 0},    {"F361", "1.05", 0},
    {"L814", "2.01", 0},    {"L811", "2.01", 0},    {"L314", "2.01", 0},    {"L311", "2.01", 0},
    {"SE914", "2.01", 0},   {"SE911", "2.01", 0},   {"SE214", "2.01", 0},   {"SE211", "2.01", 0},
    {"SM914", "3.01", 0},   {"FM214", "3.01", 0},   {"FM211", "0.00", 0},   {"F814BT", "3.01", 0},
    {"F811BT", "3.01", 0},  {"F314BT", "3.01", 0},  {"F311BT", "3.01", 0},  {"F364BT", "2.05", 0},
    {"F361BT", "2.05", 0},  {"L814BT", "3.01", 0},  {"L811BT", "3.01", 0},  {"L314BT", "3.01", 0},
    {"L311BT", "3.01", 0},  {"PF814BT", "0.00", 0}, {"PF811BT", "0.00", 0}, {"PL814BT", "0.00", 0},
    {"PL811BT", "0.00", 0}, {"L314WD", "2.01", 0},  {"L311WD", "2.01", 0},  {"F314WD", "2.01", 0},
    {"F311WD", "2.01", 0},  {"F364WD", "1.06", 0},  {"F361WD", "1.06", 0},  {"PF814BT", "0.00", 0},
    {"PF811BT", "0.00", 0}, {"PL814BT", "0.00", 0}, {"PL811BT", "0.00", 0}, {"A334BT", "0.00", 1},
    {"A314BT", "0.00", 1},  {"A334", "0.00", 1},    {"A314", "0.00", 1},    {"A884BT", "0.00", 1},
    {"A834BT", "0.00", 1},  {"A814BT", "0.00", 1},  {"A884", "0.00", 1},    {"A834", "0.00", 1},
    {"A814", "0.00", 1},    {"FA284", "0.00", 1},   {"FA234", "0.00", 1},   {"FA214", "0.00", 1},
    {"SM0844", "0.00", 1},  {"SM0344", "0.00", 1},  {"SM0144", "0.00", 1},  {"PA834BT", "1.00", 1},
    {"PA831BT", "1.00", 1},
};
// The counts pin each table's size, so a row added or lost fails to compile.
static_assert(std::size(kMaker) == 61);

// The first OEM customer's scanners (vendor tag "VORN").
constexpr ModelRow kFirstOem[] = {
    {"ORV754", "2.01", 0},      {"ORV724", "2.01", 0},      {"ORV727", "3.01", 0},   {"ORV727-3", "4.00", 0},
    {"ORV727-3PDF", "4.00", 0}, {"ORV787-3", "4.00", 0},    {"ORV787-3PDF", "4.00", 0}, {"ORV725", "2.01", 0},
    {"ORV784WL", "1.06", 0},    {"ORV784PDFWL", "1.06", 0}, {"ORV784-3", "2.01", 0}, {"ORV784-3PDF", "2.01", 0},
    {"ORV785-3", "2.01", 0},    {"ORV785-3PDF", "2.01", 0}, {"ORV524", "0.00", 1},   {"ORV584", "0.00", 1},
    {"ORV527", "1.00", 1},      {"ORV587", "1.00", 1},      {"ORV587-2", "2.00", 1}, {"ORV527-2", "2.00", 1},
    {"ORV524-2", "2.00", 1},    {"ORV584-2", "2.00", 1},    {"ORV524-3", "0.00", 1}, {"ORV584-3", "0.00", 1},
    {"ORV527-3", "1.00", 1},    {"ORV587-3", "1.00", 1},
};
static_assert(std::size(kFirstOem) == 26);

// The second OEM customer's scanners (vendor tag "MOVRA").
constexpr ModelRow kSecondOem[] = {
    {"OSVA 6474E+", "2.01", 0}, {"OSVA 6584", "2.01", 0}, {"OSVA 6487", "3.01", 0},
    {"OSVA 6587", "3.01", 0},   {"OSVA6984", "1.05", 0},  {"OSVA6987", "2.05", 0},
};
static_assert(std::size(kSecondOem) == 6);

// The decimal number at the start of a text, as atoi reads it.
long NumberAt(const char* text) {
  // At most 15 characters are copied into a zeroed buffer, so the text read is always terminated.
  // strtol stops at the first non-digit, so "2.01" gives 2 and "01" gives 1.
  char buf[16] = {};
  std::memcpy(buf, text, strnlen(text, sizeof buf - 1));
  return std::strtol(buf, nullptr, 10);
}

}  // namespace

bool FirmwareReaches(const char* firmware, const char* minimum) {
  const long major = NumberAt(firmware), min_major = NumberAt(minimum);
  // Example: "3.00" against "3.01" has equal majors, and minor 0 below 1 fails. "4.00" passes on
  // the major alone.
  if (major != min_major) return major > min_major;
  // The minor number from the third character; a text shorter than that has none.
  const long minor = std::strlen(firmware) >= 2 ? NumberAt(firmware + 2) : 0;
  const long min_minor = std::strlen(minimum) >= 2 ? NumberAt(minimum + 2) : 0;
  return minor >= min_minor;
}

int LookupModelClass(const uint8_t* block) {
  const char* id = reinterpret_cast<const char*>(block);
  std::span<const ModelRow> table;
  size_t model_at = kModelOffset;
  // Only the maker's model text starts at kMakerModelOffset; the OEM tags keep kModelOffset.
  if (std::memcmp(id, "ZEVO", 4) == 0) {
    table = kMaker;
    model_at = kMakerModelOffset;
  } else if (std::memcmp(id, "VORN", 4) == 0) {
    table = kFirstOem;
  } else if (std::memcmp(id, "MOVRA", 5) == 0) {
    table = kSecondOem;
  } else {
    return kClassNone;
  }
  // The texts are read within the block whatever their length.
  char model[65] = {}, firmware[65] = {};
  // Either copy ends at byte 128 of the block: 54 bytes from 74, or 64 from 64. The arrays' spare
  // zero byte ends each text.
  std::memcpy(model, id + model_at, kModelOffset + 64 - model_at);
  std::memcpy(firmware, id + kFirmwareOffset, 64);
  // Example: a maker scanner reporting "F814BT" with firmware "2.50" matches row "F814" first and
  // gets class 0. With "1.00", both F814 rows fail the firmware test and the result is kClassNone.
  for (const ModelRow& row : table) {
    if (std::strncmp(model, row.name, std::strlen(row.name)) != 0) continue;
    if (FirmwareReaches(firmware, row.firmware)) return row.model_class;
  }
  return kClassNone;
}

}  // namespace kv::downloader
