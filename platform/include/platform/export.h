// Marks a function or data symbol as part of a shared library's interface:
// plain C-linkage names, everything else hidden.
#pragma once
#include <type_traits>

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv {

// Runs the body of an exported function. Its callers are C code or programs
// of their own, and nothing there catches a C++ exception (memory running
// out, above all): one that left the library would end the caller's
// process. Such a failure answers `failure` instead, the error the function
// gives when it fails. Every export runs its body here but those that only
// hand out static storage or read and store plain values.
template <class Body>
std::invoke_result_t<Body&> guarded(std::invoke_result_t<Body&> failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

// The same for a function without a result: a failure ends it early.
template <class Body>
void guarded(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace kv
