// The string store: 64-byte nodes from byte 10240 of the work area to its
// end, chained into strings (every node but the last full), one free list
// (taken from its head, returned at its tail), the string variables' and the
// temporaries' slots, and the operations over chunked strings.
#pragma once
#include <cstddef>
#include <cstdint>

#include "work_area.h"

namespace kv::script {

int InitStringModule(Machine& m);
// The slot of S<index>$, given one empty node when it has none (and one is
// free); 0 before a successful parse.
uint32_t GetStringVar(Machine& m, int index);
// A free temporary slot with one empty node, or 0.
uint32_t AllocTempString(Machine& m);
// Returns a temporary's nodes; a string variable's slot is left alone.
void FreeTempString(Machine& m, uint32_t slot);
bool is_temp_slot(uint32_t slot);

// Content of a chunked string as its first node; 0 when the slot has none.
uint32_t slot_first(Machine& m, uint32_t slot);
uint32_t chunk_length(Machine& m, uint32_t first);

// Appends bytes, filling the last node first. -1 when nodes run out.
int append_chunks(Machine& m, uint32_t slot, const uint8_t* bytes, uint32_t count);
// Copies `from` node by node into `to`, then frees `from` if a temporary.
int CopyChunkString(Machine& m, uint32_t to, uint32_t from);
// Lays `from` into a flat string record; -1 when it passes the capacity.
// Frees `from` if a temporary.
int FlattenString(Machine& m, uint32_t from, uint32_t flat_record);

bool check_string_store(const Machine& m, char* why, size_t why_size);

}  // namespace kv::script
