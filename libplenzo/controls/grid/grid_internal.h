// What the grid's two halves share: the model and layout (grid.cpp) and the
// input, selection, tips, dividers and editors (grid_input.cpp).
#pragma once
#include <cstdint>

#include "libplenzo/controls/grid/grid.h"

namespace kv::ui::grid_detail {

enum class Pass { Rebuild, Relayout, RelayoutTexts };

GridRecord* record_of(Instance* grid);
GridRow* row_at(const GridRecord* g, int32_t index);
// -1 for a row that is not in this grid.
int32_t index_of(const GridRecord* g, const GridRow* row);
int32_t body_height(const GridRecord* g);
int32_t visible_rows(const GridRecord* g);
bool scroll_needed(const GridRecord* g);
int32_t allowance_now(const GridRecord* g);
int32_t usable_width(const GridRecord* g);
void bring_into_range(GridRecord* g);
void layout(GridRecord* g, Pass pass);
void refresh_bound_rows(GridRecord* g);
// Copies the text over the cell in place, bounded (see grid.h). False when
// the row has no buffer there.
bool write_cell(GridRow* row, int32_t column, const char16_t* text, int32_t count);
int32_t bounded_length(const char16_t* text, int32_t capacity);
void notify(GridRecord* g, int32_t notification, intptr_t p, intptr_t n);

// Every row as GRID_CLEAR removes them, then the record (UiEvent 13).
void destroy_grid(GridRecord* g);

// grid_input.cpp
int32_t grid_event(int32_t event, Instance* grid, intptr_t x, intptr_t y);
int32_t divider_event(int32_t event, Instance* divider, intptr_t x, intptr_t y);
// Selection and editor messages; *handled false for other numbers.
intptr_t input_message(GridRecord* g, int32_t message, intptr_t p, intptr_t n, bool* handled);
// Forgets the grid's listeners on a removed row's editors.
void detach_editors(GridRecord* g, GridRow* row);
// A grid being destroyed stops being dragged.
void forget_grid(GridRecord* g);

}  // namespace kv::ui::grid_detail
