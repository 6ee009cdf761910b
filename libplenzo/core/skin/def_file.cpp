// The .def reader: lines joined from pieces, groups, keys and the node list.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libplenzo/core/pool/pool.h"
#include "libplenzo/core/skin/skin.h"
#include "libplenzo/host/host.h"

namespace kv::ui {

namespace {

// Longer lines arrive as several pieces, which read_joined_line joins.
constexpr size_t kPiece = 1023;

}  // namespace

// The file being loaded and its nodes: one per load_def_file call.
struct DefReader {
  // Starts invalid, so close_def on a reader that never opened does nothing.
  intptr_t file = kv::host::kInvalidHandle;
  uint8_t buffer[4096];
  // have counts the valid bytes in buffer and at is the next one to read; at == have means a
  // refill is due.
  size_t have = 0, at = 0;
  bool eof = false;
  // Head of the list parse_def builds; free_nodes releases it.
  DefNode* nodes = nullptr;
};

namespace {

// All node and string memory comes from the current stage's pool; with no pool every copy answers
// null.
MemoryPool* pool() { return stage_pool(); }

// Allocates n + 1 zeroed bytes, so the copy is always terminated and n = 0 gives an empty string.
char* pool_copy(const char* text, size_t n) {
  MemoryPool* p = pool();
  auto* s = p ? static_cast<char*>(pool_calloc(p, n + 1)) : nullptr;
  if (s && n) std::memcpy(s, text, n);
  return s;
}

void pool_release(void* p) {
  if (p && pool()) pool_free(pool(), p);
}

// Refills when the buffer is used up. Once a read answers 0 or less, eof latches and later calls
// answer -1 without reading again.
int next_byte(DefReader& r) {
  if (r.at == r.have) {
    if (r.eof) return -1;
    const int got = kv::host::read_file_bytes(r.file, r.buffer, sizeof r.buffer);
    if (got <= 0) {
      r.eof = true;
      return -1;
    }
    r.have = static_cast<size_t>(got);
    r.at = 0;
  }
  return r.buffer[r.at++];
}

// One piece: up to 1023 bytes, ending after a line feed. False at the end.
bool read_piece(DefReader& reader, std::string* piece) {
  piece->clear();
  while (piece->size() < kPiece) {
    const int c = next_byte(reader);
    if (c < 0) break;
    piece->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  // False only when nothing was read, so a last line without a line feed is still returned.
  return !piece->empty();
}

// Resets the buffer state so a reused reader starts clean; 0 on success, -1 when the file cannot
// be opened.
int open_def(DefReader& reader, const char* path) {
  std::u16string wide(std::strlen(path) + 1, u'\0');
  kv::host::ansi_to_wide(path, wide.data());
  reader.file = kv::host::open_file_handle(wide.c_str(), kv::host::kFileRead);
  reader.have = reader.at = 0;
  reader.eof = false;
  return reader.file == kv::host::kInvalidHandle ? -1 : 0;
}

void close_def(DefReader& reader) {
  if (reader.file != kv::host::kInvalidHandle) kv::host::close_file(reader.file);
  reader.file = kv::host::kInvalidHandle;
}

int parse_def(DefReader& reader);

// Open, close and parse, as the loader reaches them.
const struct {
  int (*open)(DefReader& reader, const char* path);
  void (*close)(DefReader& reader);
  int (*parse)(DefReader& reader);
} kDefReaderOps = {open_def, close_def, parse_def};

// The cast to unsigned char keeps bytes above 0x7F valid input for isspace.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string trimmed(const char* begin, const char* end) {
  while (begin < end && is_blank(*begin)) ++begin;
  while (end > begin && is_blank(end[-1])) --end;
  return std::string(begin, end);
}

// Values separated by ','; each read with the C library's decimal conversion.
int split_values(const std::string& text, std::string* parts, int max) {
  // "255,10,20,30" with max 4 gives four parts. Past max, the last part stops at its comma and the
  // rest is dropped, and empty text gives one empty part. Parts not written keep their earlier
  // (empty) value.
  int n = 0;
  size_t start = 0;
  while (n < max) {
    const size_t comma = text.find(',', start);
    parts[n++] = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return n;
}

// Text that does not start with a number reads as 0.
int number(const std::string& s) { return std::atoi(s.c_str()); }

// Only the low 8 bits are kept, e.g. 300 becomes 44.
uint8_t byte_of(const std::string& s) { return static_cast<uint8_t>(number(s)); }

// A repeated key replaces the earlier string.
void set_string(char** field, const std::string& value) {
  pool_release(*field);
  *field = pool_copy(value.data(), value.size());
}

// Only the "0x" hex form is read; any other text leaves the id as it was (0 on a new node).
void read_id(DefNode* node, const std::string& value) {
  unsigned int id = 0;
  if (std::sscanf(value.c_str(), "0x%x", &id) == 1) node->id = static_cast<int32_t>(id);
}

// Colour values come as alpha, red, green, blue and are stored as red, green, blue, alpha:
// "255,10,20,30" gives {10, 20, 30, 255}. A colour with alpha 0, or a font of size 0, leaves its
// slot free for the next line. Missing values read as 0.
void property_key(SkinProperty& p, const std::string& key, const std::string& value) {
  std::string v[kSkinSlots + 1];
  if (key == "height") {
    p.height = number(value);
  } else if (key == "color") {
    split_values(value, v, 4);
    for (auto& slot : p.colors)
      if (slot[3] == 0) {  // alpha 0: free
        slot[0] = byte_of(v[1]);
        slot[1] = byte_of(v[2]);
        slot[2] = byte_of(v[3]);
        slot[3] = byte_of(v[0]);
        break;
      }
  } else if (key == "font") {
    split_values(value, v, 8);
    for (SkinFont& f : p.fonts)
      if (f.size == 0) {
        std::memset(f.face, 0, sizeof f.face);
        std::memcpy(f.face, v[0].data(), v[0].size() < kSkinFaceBytes - 1 ? v[0].size() : kSkinFaceBytes - 1);
        f.size = number(v[1]);
        f.italic = number(v[2]);
        f.bold = number(v[3]);
        f.alpha = byte_of(v[4]);
        f.red = byte_of(v[5]);
        f.green = byte_of(v[6]);
        f.blue = byte_of(v[7]);
        break;
      }
  } else if (key == "other") {
    // Each "other" line writes again from slot 0.
    const int n = split_values(value, v, kSkinSlots);
    for (int i = 0; i < n; ++i) p.other[i] = number(v[i]);
  }
}

// Keys for other groups, and unknown keys, are ignored. A bitmap path starting with '.' is
// appended to the executable's folder as it stands, with no separator added.
void group_key(DefNode* node, const std::string& key, const std::string& value, const std::string& folder) {
  switch (node->group) {
    case kDefGroupShape:
    case kDefGroupBitmap:
      if (key == "name") {
        set_string(&node->name, value);
      } else if (key == "id") {
        read_id(node, value);
      } else if (key == "width") {
        node->width = number(value);
      } else if (key == "height") {
        node->height = number(value);
      } else if (key == "path" && node->group == kDefGroupBitmap) {
        set_string(&node->path, !value.empty() && value[0] == '.' ? folder + value : value);
      }
      break;
    case kDefGroupProperty:
      property_key(node->property, key, value);
      break;
    default:
      break;
  }
}

DefNode* new_node(int32_t group) {
  MemoryPool* p = pool();
  auto* node = p ? static_cast<DefNode*>(pool_calloc(p, sizeof(DefNode))) : nullptr;
  if (node) node->group = group;
  return node;
}

// position is the link the next node goes into. Before any group, each pair gets its own node and
// position moves on. Once a group opens (and none closes), all its keys go to one node made at its
// first key. Text after ']' on the same line is parsed in turn, so "[SHAPE] name=x" also sets a
// key.
int parse_def(DefReader& reader) {
  char folder_buffer[256] = {};
  kv::host::exe_directory_ansi(folder_buffer, sizeof folder_buffer);
  const std::string folder = folder_buffer;
  DefNode** position = &reader.nodes;
  std::string group_name;
  bool group_open = false;
  int32_t group = kDefGroupOther;
  for (;;) {
    char* line = read_joined_line(reader);
    if (!line) break;
    size_t n = std::strlen(line);
    // Only the line feed is removed here; a carriage return before it is dropped later as a blank
    // by trimmed.
    if (n && line[n - 1] == '\n') line[--n] = 0;
    const char* p = line;
    const char* end = line + n;
    for (;;) {
      while (p < end && is_blank(*p)) ++p;
      if (p == end || *p == '#' || *p == ';') break;
      if (*p == '[') {
        const char* close = static_cast<const char*>(std::memchr(p + 1, ']', static_cast<size_t>(end - p - 1)));
        // Without ']', the rest of the line is the group name, so "[SHAPE" still opens a SHAPE
        // group.
        if (!close) {
          std::fputs("load_config: missing ']' after group\n", stdout);
          group_name.assign(p + 1, end);
          p = end;
        } else {
          group_name.assign(p + 1, close);
          p = close + 1;
        }
        group = group_name == "SHAPE" ? kDefGroupShape
                : group_name == "BITMAP" ? kDefGroupBitmap
                : group_name == "PROPERTY" ? kDefGroupProperty
                                           : kDefGroupOther;
        group_open = true;
        if (*position) position = &(*position)->next;  // the new group's first key starts a node
        continue;
      }
      const char* eq = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
      std::string key, value;
      // Without '=', the whole text is the key and the value is empty.
      if (!eq) {
        std::fputs("load_config: missing '=' after key\n", stdout);
        key = trimmed(p, end);
      } else {
        key = trimmed(p, eq);
        value = trimmed(eq + 1, end);
      }
      // A key takes the rest of the line, so there is one key per line.
      p = end;
      if (!*position) *position = new_node(group_open ? group : kDefGroupOther);
      DefNode* node = *position;
      // A failed node allocation drops the key; the next key tries again in the same slot.
      if (!node) continue;
      if (!group_open) {
        set_string(&node->key, key);
        set_string(&node->value, value);
        position = &node->next;
      } else {
        group_key(node, key, value, folder);
      }
    }
    pool_release(line);
  }
  std::fflush(stdout);
  // Always 0.
  return 0;
}

// pool_release ignores null, so unset fields are simply skipped.
void free_nodes(DefReader& reader) {
  for (DefNode* node = reader.nodes; node;) {
    DefNode* next = node->next;
    for (void* s : {static_cast<void*>(node->key), static_cast<void*>(node->value),
                    static_cast<void*>(node->name), static_cast<void*>(node->path), node->reserved})
      pool_release(s);
    pool_release(node);
    node = next;
  }
  reader.nodes = nullptr;
}

}  // namespace

// The returned copy belongs to the caller, which releases it. A failed copy also answers null,
// which ends parse_def's loop early.
char* read_joined_line(DefReader& reader) {
  std::string line, piece;
  while (read_piece(reader, &piece)) {
    line += piece;
    if (piece.back() == '\n') break;
  }
  if (line.empty()) return nullptr;
  return pool_copy(line.data(), line.size());
}

int32_t load_config(DefReader& reader) { return kDefReaderOps.parse(reader); }

// A null path or a failed open answers 1. The parse result is not checked, and nodes are applied
// in file order with ids cut to 16 bits. Each PROPERTY node overwrites *out, so the last one wins,
// and a bitmap group without a path gets an empty one.
int32_t load_def_file(const char* path, SkinProperty* out) {
  DefReader reader;
  if (!path || kDefReaderOps.open(reader, path) != 0) return 1;
  load_config(reader);
  Stage* stage = current_stage();
  for (const DefNode* node = reader.nodes; node; node = node->next) {
    const int32_t id = node->id & 0xFFFF;
    if (node->group == kDefGroupShape) {
      define_rect_shape(stage, id, node->width, node->height);
    } else if (node->group == kDefGroupBitmap) {
      define_bitmap_class(stage, id, node->path ? node->path : "", node->width, node->height);
    } else if (node->group == kDefGroupProperty && out) {
      *out = node->property;
    }
  }
  // Closing and freeing come only after every node has been applied, since the definitions are
  // built from the node fields.
  kDefReaderOps.close(reader);
  free_nodes(reader);
  return 0;
}

}  // namespace kv::ui
