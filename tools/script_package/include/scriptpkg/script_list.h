// The packager's script list as plain data: a pool of 16 nodes, a list
// linked through them in display order, and the security slot, one more node
// that is never linked.
#pragma once
#include <cstddef>
#include <cstdint>

#include "scriptpkg/format.h"

namespace kv {

constexpr size_t kScriptNameChars = 260;
constexpr size_t kScriptDateChars = 32;
constexpr size_t kScriptPoolSize = 16;

struct ScriptListNode {
  ScriptListNode* next;
  char16_t name[kScriptNameChars];   // without extension; empty marks a free node
  char16_t date[kScriptDateChars];   // last-write time as the list shows it
  char description[kDescriptionSize];  // ANSI, NUL-terminated
  uint8_t* data;                     // stripped body (new[]); owned; none after a read
  uint32_t size;
};

struct ScriptList {
  ScriptListNode pool[kScriptPoolSize];
  ScriptListNode* head;
  ScriptListNode* tail;
};

// Frees the node's body and clears every field.
void ClearScriptNode(ScriptListNode* node);
// Gives the node a copy of `size` bytes as its body (replacing an earlier one).
void SetScriptBody(ScriptListNode* node, const uint8_t* bytes, uint32_t size);
// Sets the node's name from UTF-16 text, cut to the field.
void SetScriptName(ScriptListNode* node, const char16_t* name, size_t length);

// A node that is neither named nor linked, or null when the pool is used up.
ScriptListNode* TakeFreeNode(ScriptList* list);
void AppendNode(ScriptList* list, ScriptListNode* node);
size_t CountScripts(const ScriptList* list);

// Frees every listed node's body, empties the list and clears the whole
// pool; a named security slot is freed and cleared as well.
void ClearScriptList(ScriptListNode* security_slot, ScriptList* list);

}  // namespace kv
