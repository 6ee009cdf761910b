// The object-description registry: named functions and field descriptors in
// string-keyed hash tables, a reader of the small object-description text
// that uses them, and a file stream object with a table of operations.
// plenzo never starts them; they are what the library offers.
#pragma once
#include <cstdint>
#include <cstdio>

namespace kv::ui {

// The name hash on unsigned 32-bit arithmetic: h starts as the length n, the
// step s is n / 32 + 1, and for i = n, n - s, ... while i >= s,
// h ^= (h << 5) + (h >> 2) + (signed) name[i - 1]. Buckets take it modulo
// their count.
uint32_t name_hash(const char* name);

using ReleaseFn = void (*)(void* value);

struct NameEntry {
  ReleaseFn release;
  void* value;
  char* name;  // the table's own copy
  NameEntry* next;
};

// 256 chains of entries keyed by name.
struct NameTable {
  NameEntry* buckets[256] = {};

  NameTable() = default;
  ~NameTable() { clear(); }
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  // 0 when the name is new (appended to its chain) or already there with the
  // same value; -1 when it is there with another value (the old one stays).
  int insert(void* value, const char* name, ReleaseFn release);
  // 0, or -1 when not found; the value is released when both it and a
  // release function are set.
  int remove(const char* name);
  // Removes every entry with this value; 0.
  int remove_value(void* value);
  void* find(const char* name) const;
  // The name of the first entry with this value, buckets in order; null when none.
  const char* find_name(void* value) const;
  void clear();
};

// Functions the text reader calls: "loadImg" with a one-element argument
// list; "token" with two values the registry holds (nothing sets them).
using RegistryFunction = int (*)(int argc, const char* const* argv);
using TokenFunction = int (*)(void* a, void* b);

struct FieldDescriptor {
  int kind;
  int size;
  int offset;
};

// Creates the registry with its four tables and the 32 "cmds[%d]" fields of
// "ShapeCmd" (kind 4, size 388; offset 4, then 388 each), kept in the
// installed UI context until registry_exit or the context's end; 0, or -1
// (also with no context installed).
int registry_init();
void registry_exit();
int register_function(const char* name, RegistryFunction fn);       // table 0
int register_token_function(const char* name, TokenFunction fn);    // table 2
// Table 1, key "field@type"; 0, or 1 when it cannot be stored.
int register_field(const char* type, const char* field, int kind, int size, int offset);
NameTable* registry_table(int index);  // 0 .. 3; null before registry_init

// Reads words (split by blanks, tabs and line ends; "{", "}" and "=" are
// words of their own): "loadImg name" calls the "loadImg" function with the
// name; "new type { field = value ... }" reads a block when the "token"
// function (if any) agrees, each field looked up as "field@type" (an unknown
// field or a missing "=" ends the block); any other word ends the reading
// and *stop gets its position (the length at the end). 0, or -1 before
// registry_init.
int read_object_text(const char* text, int length, int* stop);

// A file stream: open (path) 0 / -1, read (buffer, length) cut to what is
// left, size, tell, seek (offset, origin) -> the new position, query -> 0,
// close.
struct FileStream {
  int (*open)(FileStream*, const char* path);
  int64_t (*read)(FileStream*, void* buffer, int64_t length);
  int64_t (*size)(FileStream*);
  int64_t (*tell)(FileStream*);
  int64_t (*seek)(FileStream*, int64_t offset, int origin);
  int (*query)(FileStream*);
  void (*close)(FileStream*);
  FILE* file;
  int64_t file_size;  // -1 while closed
  int64_t position;
};
FileStream* file_stream_new(int kind);  // kind 0 only; null for others
void file_stream_free(FileStream* stream);

}  // namespace kv::ui
