// The registry library's part of the UI context: the object-description
// registry (registry.cpp only).
#pragma once
#include "libplenzo/core/registry/registry.h"

namespace kv::ui {

// Made by registry_init, dropped by registry_exit or with the context.
struct RegistryPart {
  NameTable tables[4];  // 0 functions, 1 fields, 2 token functions, 3 unused
};

}  // namespace kv::ui
