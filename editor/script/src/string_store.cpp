/*
 * Manages chunked strings in the work area. InitStringModule threads every node into the free
 * list, and GetStringVar and AllocTempString hand a slot an empty first node. append_chunks,
 * CopyChunkString and FlattenString grow, overwrite or lay out a chain, while FreeTempString and
 * return_chain give nodes back at the free list's tail. A slot is the work offset of a 32-bit
 * context cell holding its chain's first node offset, where 0 means none. take_node reads the
 * context's free head, so InitStringModule must run first. check_string_store confirms every node
 * sits in exactly one chain.
 */
#include "string_store.h"

#include <cstdio>
#include <cstring>

namespace kv::script {

namespace {

StringNode* node(Machine& m, uint32_t offset) { return m.at<StringNode>(offset); }

// Pops the free list's head as an empty node. 0 means none is left, since nodes start at
// kStringStoreAt and offset 0 never names one.
uint32_t take_node(Machine& m) {
  ScriptContext& c = m.ctx();
  const uint32_t n = c.free_head;
  if (n == 0) return 0;
  StringNode* p = node(m, n);
  c.free_head = p->next;
  // The tail is cleared with the last node so return_chain starts a fresh list.
  if (c.free_head == 0) c.free_tail = 0;
  p->next = 0;
  p->length = 0;
  return n;
}

// Appends a chain to the free list's tail.
void return_chain(Machine& m, uint32_t first) {
  // Walks to the chain's end to keep free_tail right; returned nodes keep their old contents until
  // take_node clears them.
  if (first == 0) return;
  ScriptContext& c = m.ctx();
  if (c.free_tail != 0) {
    node(m, c.free_tail)->next = first;
  } else {
    c.free_head = first;
  }
  uint32_t last = first;
  while (node(m, last)->next != 0) last = node(m, last)->next;
  c.free_tail = last;
}

}  // namespace

bool is_temp_slot(uint32_t slot) {
  // A temporary's slot lies in kSlotT0's range on a 4-byte step. For example, kSlotT0 + 8 is the
  // third temporary and kSlotT0 + 6 is none.
  return slot >= kSlotT0 && slot < kSlotT0 + 4 * kTempStrings && (slot - kSlotT0) % 4 == 0;
}

int InitStringModule(Machine& m) {
  ScriptContext& c = m.ctx();
  // All slots are emptied before the list is rebuilt, so chains from an earlier run are dropped
  // rather than returned.
  for (auto& s : c.s) s = 0;
  for (auto& t : c.temps) t = 0;
  const uint32_t count = m.node_count();
  c.first_node = count ? kStringStoreAt : 0;
  // Nodes are chained in address order. With 3 nodes the head is kStringStoreAt and the tail is
  // kStringStoreAt + 2 * sizeof(StringNode).
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = kStringStoreAt + i * sizeof(StringNode);
    StringNode* p = node(m, at);
    p->next = i + 1 < count ? at + static_cast<uint32_t>(sizeof(StringNode)) : 0;
    p->length = 0;
  }
  c.free_head = c.first_node;
  c.free_tail = count ? kStringStoreAt + (count - 1) * static_cast<uint32_t>(sizeof(StringNode)) : 0;
  m.store_ready = true;
  return 0;
}

uint32_t GetStringVar(Machine& m, int index) {
  ScriptContext& c = m.ctx();
  if (!c.parse_ok || !m.store_ready || index < 0 || index >= static_cast<int>(kVariables)) return 0;
  // The node is taken lazily. With none free the cell stays 0 but the slot is still returned, and
  // later writes to it return -1.
  if (c.s[index] == 0) c.s[index] = take_node(m);
  return kSlotS0 + 4 * static_cast<uint32_t>(index);
}

uint32_t AllocTempString(Machine& m) {
  ScriptContext& c = m.ctx();
  for (uint32_t i = 0; i < kTempStrings; ++i) {
    // The first empty temporary cell is used; 0 comes back when all are busy or no node is free.
    if (c.temps[i] != 0) continue;
    const uint32_t n = take_node(m);
    if (n == 0) return 0;
    c.temps[i] = n;
    return kSlotT0 + 4 * i;
  }
  return 0;
}

void FreeTempString(Machine& m, uint32_t slot) {
  if (!is_temp_slot(slot)) return;
  uint32_t* p = m.at<uint32_t>(slot);
  return_chain(m, *p);
  *p = 0;
}

uint32_t slot_first(Machine& m, uint32_t slot) { return slot ? *m.at<uint32_t>(slot) : 0; }

uint32_t chunk_length(Machine& m, uint32_t first) {
  uint32_t total = 0;
  // Sums node lengths along the chain, giving 0 for an empty first.
  for (uint32_t n = first; n != 0; n = node(m, n)->next) total += node(m, n)->length;
  return total;
}

int append_chunks(Machine& m, uint32_t slot, const uint8_t* bytes, uint32_t count) {
  uint32_t last = slot_first(m, slot);
  // The slot must already own a first node, and bytes go after its last node.
  if (last == 0) return -1;
  while (node(m, last)->next != 0) last = node(m, last)->next;
  while (count > 0) {
    StringNode* p = node(m, last);
    if (p->length == kNodeDataBytes) {
      const uint32_t n = take_node(m);
      if (n == 0) return -1;
      p->next = n;
      last = n;
      continue;
    }
    // For example, a last node with room for 3 bytes, given 10, takes 3, chains a new node and
    // puts 7 there. On a failure the bytes already copied stay appended.
    const uint32_t k = count < kNodeDataBytes - p->length ? count : kNodeDataBytes - p->length;
    std::memcpy(p->data + p->length, bytes, k);
    p->length = static_cast<uint8_t>(p->length + k);
    bytes += k;
    count -= k;
  }
  return 0;
}

int CopyChunkString(Machine& m, uint32_t to, uint32_t from) {
  // Copying a slot onto itself does nothing, and a temporary passed as both is not freed.
  if (to == from) return 0;
  uint32_t d = slot_first(m, to);
  uint32_t s = slot_first(m, from);
  if (d == 0 || s == 0) return -1;
  for (;;) {
    StringNode* dp = node(m, d);
    const StringNode* sp = node(m, s);
    // Reuses the destination's nodes in place and takes a new one only when the source has more.
    dp->length = sp->length;
    std::memcpy(dp->data, sp->data, sp->length);
    s = sp->next;
    if (s == 0) break;
    if (dp->next == 0) {
      const uint32_t n = take_node(m);
      if (n == 0) return -1;
      dp->next = n;
    }
    d = dp->next;
  }
  StringNode* dp = node(m, d);
  // Any destination nodes past the copied length go back to the free list.
  return_chain(m, dp->next);
  dp->next = 0;
  FreeTempString(m, from);
  return 0;
}

int FlattenString(Machine& m, uint32_t from, uint32_t flat_record) {
  if (slot_first(m, from) == 0) return -1;
  FlatString* f = m.at<FlatString>(flat_record);
  // The record is rebuilt from length 0. On -1 it keeps the bytes laid so far, and `from` is not
  // freed.
  f->length = 0;
  for (uint32_t n = slot_first(m, from); n != 0; n = node(m, n)->next) {
    const StringNode* p = node(m, n);
    // The capacity test comes before each node's write, so a node that would pass it is not copied
    // in part.
    if (static_cast<uint32_t>(f->length) + p->length > f->capacity) return -1;
    uint8_t* out = write_bytes(m, f->ref + f->length, p->length);
    if (p->length && !out) return -1;
    if (p->length) std::memcpy(out, p->data, p->length);
    f->length = static_cast<uint16_t>(f->length + p->length);
  }
  FreeTempString(m, from);
  return 0;
}

bool check_string_store(const Machine& m, char* why, size_t why_size) {
  auto fail = [&](const char* format, uint32_t a, uint32_t b) {
    if (why && why_size) std::snprintf(why, why_size, format, a, b);
    return false;
  };
  if (!m.store_ready) return fail("string store not set up (%u %u)", 0, 0);
  const ScriptContext& c = m.ctx();
  const uint32_t count = m.node_count();
  // One mark per node; a node reached twice means two chains share it or a chain loops.
  uint8_t seen[kMaxNodes] = {};
  auto index_of = [&](uint32_t off, uint32_t* index) {
    if (off < kStringStoreAt || (off - kStringStoreAt) % sizeof(StringNode) != 0) return false;
    *index = (off - kStringStoreAt) / static_cast<uint32_t>(sizeof(StringNode));
    return *index < count;
  };
  // Walks one chain; `where` names it in the message.
  auto walk = [&](uint32_t first, uint32_t where, bool is_free, uint32_t* last) {
    uint32_t prev = 0;
    for (uint32_t n = first; n != 0;) {
      uint32_t i;
      if (!index_of(n, &i)) return fail("chain %u: bad node offset %u", where, n);
      if (seen[i]) return fail("chain %u: node %u reached twice", where, i);
      seen[i] = 1;
      const StringNode* p = m.at<StringNode>(n);
      if (!is_free) {
        if (p->length > kNodeDataBytes) return fail("chain %u: node %u too long", where, i);
        // Only string chains must have every node but the last full, since free nodes keep stale
        // lengths.
        if (p->next != 0 && p->length != kNodeDataBytes) return fail("chain %u: node %u not full", where, i);
      }
      prev = n;
      n = p->next;
    }
    *last = prev;
    return true;
  };
  uint32_t last = 0;
  // Chains are named 99 for the free list, their index for variables and 100 plus their index for
  // temporaries.
  if (!walk(c.free_head, 99, true, &last)) return false;
  if (last != c.free_tail) return fail("free list tail %u is not its last node %u", c.free_tail, last);
  for (uint32_t i = 0; i < kVariables; ++i) {
    if (!walk(c.s[i], i, false, &last)) return false;
  }
  for (uint32_t i = 0; i < kTempStrings; ++i) {
    if (!walk(c.temps[i], 100 + i, false, &last)) return false;
  }
  // A node that no chain reached is reported lost.
  for (uint32_t i = 0; i < count; ++i) {
    if (!seen[i]) return fail("node %u lost (of %u)", i, count);
  }
  return true;
}

}  // namespace kv::script
