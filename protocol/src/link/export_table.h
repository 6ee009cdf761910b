// The handle-based functions that libscan.so exports, with the argument-byte
// count of their 32-bit Windows decorated names (_Name@N): four bytes per
// argument. The exports themselves carry the plain names with C linkage.
#pragma once
#include <cstddef>

namespace kv::proto {

struct ExportEntry {
  const char* name;
  int arg_bytes;
  const char* family;  // the API family (header) the function belongs to
};

constexpr size_t kExportCount = 148;
extern const ExportEntry kExportTable[kExportCount];

}  // namespace kv::proto
