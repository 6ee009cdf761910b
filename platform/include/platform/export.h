// Marks a function or data symbol as part of a shared library's interface:
// plain C-linkage names, everything else hidden.
#pragma once
#define KV_EXPORT extern "C" __attribute__((visibility("default")))
