/*
 * Keeps a list of scripts whose nodes come from the list's fixed pool rather than the heap. A pool
 * node counts as free only when its name is empty and it is not linked, so callers take one with
 * TakeFreeNode, fill it with SetScriptName and SetScriptBody, then link it at the tail with
 * AppendNode. ClearScriptList frees every body and zeroes the whole pool, plus a separate security
 * slot when it holds a name.
 */
#include "scriptpkg/script_list.h"

#include <algorithm>
#include <cstring>

namespace kv {

void ClearScriptNode(ScriptListNode* node) {
  delete[] node->data;
  // Zeroing after the delete leaves data null, size 0, next null and an empty name, which is what
  // TakeFreeNode treats as free.
  std::memset(static_cast<void*>(node), 0, sizeof *node);
}

void SetScriptBody(ScriptListNode* node, const uint8_t* bytes, uint32_t size) {
  delete[] node->data;
  // At least one byte is allocated, so data is never null after this call, even for an empty body.
  node->data = new uint8_t[size ? size : 1];
  if (size) std::memcpy(node->data, bytes, size);
  node->size = size;
}

void SetScriptName(ScriptListNode* node, const char16_t* name, size_t length) {
  // Names are cut to leave room for the terminator.
  const size_t n = std::min(length, kScriptNameChars - 1);
  std::copy(name, name + n, node->name);
  node->name[n] = u'\0';
}

ScriptListNode* TakeFreeNode(ScriptList* list) {
  for (ScriptListNode& n : list->pool) {
    if (n.name[0] != u'\0') continue;
    // A node linked under an empty name (a package may hold one) is not free.
    bool linked = false;
    // A full walk of the list for each candidate node.
    for (const ScriptListNode* p = list->head; p; p = p->next)
      if (p == &n) linked = true;
    if (!linked) return &n;
  }
  return nullptr;
}

void AppendNode(ScriptList* list, ScriptListNode* node) {
  node->next = nullptr;
  if (list->tail)
    list->tail->next = node;
  else
    list->head = node;
  list->tail = node;
}

size_t CountScripts(const ScriptList* list) {
  size_t n = 0;
  for (const ScriptListNode* p = list->head; p; p = p->next) ++n;
  return n;
}

void ClearScriptList(ScriptListNode* security_slot, ScriptList* list) {
  for (ScriptListNode* p = list->head; p;) {
    ScriptListNode* next = p->next;
    delete[] p->data;
    p->data = nullptr;
    p = next;
  }
  list->head = list->tail = nullptr;
  for (ScriptListNode& n : list->pool) ClearScriptNode(&n);
  // The slot is cleared only when it holds a name.
  if (security_slot && security_slot->name[0] != u'\0') ClearScriptNode(security_slot);
}

}  // namespace kv
