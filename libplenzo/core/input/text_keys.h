// The editing keys and typed characters of a focused text field, through
// the text field's table (stage.h).
#pragma once
#include <cstdint>

#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

// Escape raises NT_ESCAPE, Tab and Return NT_ENTER; Ctrl+C copies the
// selection, Ctrl+V pastes; arrows, Home and End move the caret (Shift
// extends the selection); Backspace and Delete delete. Only for an
// editable field.
void text_field_key(Container* container, int32_t code);
// Deletes the selection and inserts the unit (carriage return as line
// feed; Backspace and Escape insert nothing). Nothing while Control is down.
void text_field_char(Container* container, int32_t ch);

}  // namespace kv::ui
