// Bytes of rule and batch texts to and from their display form, with the
// keyboard name table as the setting pages use it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plenzo {

// The writer's limit for match characters, delimiters, added fields and
// batch characters.
constexpr int kMaxTextBytes = 16;

// The display text of `n` bytes. A text longer than any user text can hold
// may come back cut; it is never taken whole then.
std::u16string display_text_of(const uint8_t* bytes, size_t n);
// The bytes of a display text, at most `capacity`; answers how many.
int bytes_of_display_text(std::u16string_view text, uint8_t* out, int capacity);

}  // namespace plenzo
