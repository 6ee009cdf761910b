// The packs library's part of the UI context: the string intern table
// (intern.cpp only).
#pragma once
#include <vector>

#include "libplenzo/core/packs/packs.h"

namespace kv::ui {

struct PacksPart {
  InternEntry* buckets[512] = {};
  // Entries taken out by intern_clear: their texts may still be in use.
  std::vector<InternEntry*> cleared;
};

// The installed context's part, made at its first use (freed with the
// context, every entry with it); null when no context is installed.
PacksPart* packs_part();

}  // namespace kv::ui
