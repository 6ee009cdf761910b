// Name tables, the registry, its text reader and the file stream.
#include "libplenzo/core/registry/registry.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/files/dir_listing.h"
#include "libplenzo/core/registry/registry_part.h"
#include "platform/named_file.h"

namespace kv::ui {

// Seeded with the length, the hash takes characters from the end backward with a stride that grows
// with length: a 10-character name uses all of them, a 64-character one steps by 3 and uses 21.
// Bytes enter sign-extended, so bytes above 127 add negative values. An empty name hashes to 0.
uint32_t name_hash(const char* name) {
  const uint32_t n = static_cast<uint32_t>(std::strlen(name));
  uint32_t h = n;
  const uint32_t step = n / 32 + 1;
  for (uint32_t i = n; i >= step; i -= step)
    h ^= (h << 5) + (h >> 2) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(name[i - 1])));
  return h;
}

// Returns 0 when the name is new or already holds this value. Returns -1 for a null name, a name
// held by another value or a failed allocation. New entries go at the end of their chain, and the
// table keeps its own copy of the name.
int NameTable::insert(void* value, const char* name, ReleaseFn release) {
  if (!name) return -1;
  NameEntry** link = &buckets[name_hash(name) % 256];
  // A repeat with the same value changes nothing, so its release is not registered a second time.
  for (; *link; link = &(*link)->next)
    if (std::strcmp((*link)->name, name) == 0) return (*link)->value == value ? 0 : -1;
  auto* e = static_cast<NameEntry*>(std::malloc(sizeof(NameEntry)));
  char* copy = strdup(name);
  if (!e || !copy) {
    std::free(e);
    std::free(copy);
    return -1;
  }
  *e = {release, value, copy, nullptr};
  *link = e;
  return 0;
}

namespace {

// release runs only when both the value and release are set.
void free_entry(NameEntry* e) {
  if (e->value && e->release) e->release(e->value);
  std::free(e->name);
  std::free(e);
}

}  // namespace

int NameTable::remove(const char* name) {
  if (!name) return -1;
  for (NameEntry** link = &buckets[name_hash(name) % 256]; *link; link = &(*link)->next) {
    if (std::strcmp((*link)->name, name) == 0) {
      NameEntry* e = *link;
      *link = e->next;
      free_entry(e);
      return 0;
    }
  }
  return -1;
}

// The link moves on only past entries that stay, so adjacent matches are all removed; the result
// is 0 even when nothing matched.
int NameTable::remove_value(void* value) {
  for (NameEntry*& head : buckets) {
    for (NameEntry** link = &head; *link;) {
      if ((*link)->value == value) {
        NameEntry* e = *link;
        *link = e->next;
        free_entry(e);
      } else {
        link = &(*link)->next;
      }
    }
  }
  return 0;
}

// A null result cannot tell a missing name from a name stored with a null value.
void* NameTable::find(const char* name) const {
  if (!name) return nullptr;
  for (const NameEntry* e = buckets[name_hash(name) % 256]; e; e = e->next)
    if (std::strcmp(e->name, name) == 0) return e->value;
  return nullptr;
}

// With a value stored under several names, the name returned is the first in bucket and chain
// order.
const char* NameTable::find_name(void* value) const {
  for (const NameEntry* head : buckets)
    for (const NameEntry* e = head; e; e = e->next)
      if (e->value == value) return e->name;
  return nullptr;
}

void NameTable::clear() {
  // Each bucket head ends up null, so the table can be filled again.
  for (NameEntry*& head : buckets) {
    while (head) {
      NameEntry* e = head;
      head = e->next;
      free_entry(e);
    }
  }
}

namespace {

// The installed context's registry; null before registry_init or with no
// context installed.
RegistryPart* registry() {
  Context* c = current_context();
  return c ? c->registry.get() : nullptr;
}

constexpr int kShapeCommands = 32, kShapeCommandKind = 4, kShapeCommandSize = 388;

// Words of the object text: runs split by blanks and line ends, with "{",
// "}" and "=" standing alone.
class Words {
 public:
  // Only length characters are read, so the text need not end in a zero.
  Words(const char* text, int length) : text_(text), length_(length) {}
  // The next word and its position; false at the end.
  bool next(std::string& word, int& at) {
    while (pos_ < length_ && is_blank(text_[pos_])) ++pos_;
    if (pos_ >= length_) return false;
    at = pos_;
    // A mark is a word of its own even without blanks around it, so "a={" reads as "a", "=", "{".
    if (is_mark(text_[pos_])) {
      word.assign(1, text_[pos_++]);
      return true;
    }
    while (pos_ < length_ && !is_blank(text_[pos_]) && !is_mark(text_[pos_])) ++pos_;
    word.assign(text_ + at, static_cast<size_t>(pos_ - at));
    return true;
  }
  // Rewinds to a position returned by next, so a word read ahead is seen again.
  void back_to(int at) { pos_ = at; }

 private:
  static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool is_mark(char c) { return c == '{' || c == '}' || c == '='; }
  const char* text_;
  int length_;
  int pos_ = 0;
};

// Passes over a braced value whose "{" was just read, nested braces included.
void skip_braces(Words& words) {
  // Every entry is 1, so the stack's size is the nesting depth; reading stops when the outer brace
  // closes or the text runs out.
  std::vector<int> depth{1};  // the stack of open braces
  std::string w;
  int at;
  while (!depth.empty() && words.next(w, at)) {
    if (w == "{")
      depth.push_back(1);
    else if (w == "}")
      depth.pop_back();
  }
}

// The pairs of a "new" block up to its "}"; an unknown field or a missing
// "=" ends the block there.
void read_block(RegistryPart& reg, Words& words, const std::string& type) {
  // Fields are looked up under "field@type", the key register_field builds.
  NameTable& fields = reg.tables[1];
  std::string w;
  int at;
  while (words.next(w, at)) {
    if (w == "}") return;
    if (!fields.find((w + "@" + type).c_str())) {
      // The word is put back, so read_object_text meets it as a statement, stops and sets stop to
      // its position.
      words.back_to(at);
      return;
    }
    if (!words.next(w, at)) return;
    if (w != "=") {
      words.back_to(at);
      return;
    }
    if (!words.next(w, at)) return;
    // An unbraced value is a single word and is passed over here.
    if (w == "{") skip_braces(words);  // values are read and passed over
  }
}

}  // namespace

int registry_init() {
  Context* c = current_context();
  if (!c) return -1;
  // A second call keeps the existing registry and returns 0.
  if (c->registry) return 0;
  c->registry = Context::Part<RegistryPart>(new (std::nothrow) RegistryPart, [](RegistryPart* p) { delete p; });
  if (!c->registry) return -1;
  // Field cmds[i] of ShapeCmd sits at 4 + i × 388 bytes, so cmds[2] sits at 780. The registry is
  // installed before this loop because register_field finds it through the context.
  for (int i = 0; i < kShapeCommands; ++i) {
    const std::string field = "cmds[" + std::to_string(i) + "]";
    // A 4-byte count, then the commands one after another.
    if (register_field("ShapeCmd", field.c_str(), kShapeCommandKind, kShapeCommandSize, 4 + i * kShapeCommandSize) != 0)
      return -1;
  }
  return 0;
}

void registry_exit() {
  if (Context* c = current_context()) c->registry.reset();
}

NameTable* registry_table(int index) {
  RegistryPart* reg = registry();
  // Tables 0, 1 and 2 hold functions, field descriptors and token functions.
  if (!reg || index < 0 || index > 3) return nullptr;
  return &reg->tables[index];
}

int register_function(const char* name, RegistryFunction fn) {
  RegistryPart* reg = registry();
  if (!reg) return -1;
  return reg->tables[0].insert(reinterpret_cast<void*>(fn), name, nullptr);
}

int register_token_function(const char* name, TokenFunction fn) {
  RegistryPart* reg = registry();
  if (!reg) return -1;
  return reg->tables[2].insert(reinterpret_cast<void*>(fn), name, nullptr);
}

int register_field(const char* type, const char* field, int kind, int size, int offset) {
  RegistryPart* reg = registry();
  // Unlike the other calls, failure is reported here as 1.
  if (!reg || !type || !field) return 1;
  auto* d = static_cast<FieldDescriptor*>(std::malloc(sizeof(FieldDescriptor)));
  if (!d) return 1;
  *d = {kind, size, offset};
  const std::string key = std::string(field) + "@" + type;
  // The table frees the descriptor with std::free when its entry goes. A key already taken makes
  // insert fail, and this descriptor is then freed here.
  if (reg->tables[1].insert(d, key.c_str(), std::free) != 0) {
    std::free(d);
    return 1;
  }
  return 0;
}

int read_object_text(const char* text, int length, int* stop) {
  RegistryPart* reg = registry();
  if (!reg) return -1;
  // A null text or a negative length is read as empty, which gives stop 0.
  if (!text || length < 0) length = 0;
  Words words(text, length);
  std::string w;
  int at = length;
  while (words.next(w, at)) {
    if (w == "loadImg") {
      std::string name;
      if (!words.next(name, at)) break;
      // Without a registered "loadImg", the name is still consumed and nothing is called.
      if (auto fn = reinterpret_cast<RegistryFunction>(reg->tables[0].find("loadImg"))) {
        const char* argv[] = {name.c_str()};
        fn(1, argv);
      }
    } else if (w == "new") {
      std::string type;
      if (!words.next(type, at)) break;
      auto token = reinterpret_cast<TokenFunction>(reg->tables[2].find("token"));
      // A false token leaves the block unread, so a "{" after it becomes an unknown word that ends
      // reading there.
      if (token && !token(nullptr, nullptr)) continue;
      if (!words.next(w, at)) break;
      // When no "{" follows the type, the word is put back and read as the next statement.
      if (w == "{")
        read_block(*reg, words, type);
      else
        words.back_to(at);
    } else {
      // Any other word ends reading, with stop at its first character; the result is still 0.
      if (stop) *stop = at;
      return 0;
    }
  }
  // Reaching the end, or text that ends inside a statement, sets stop to the length.
  if (stop) *stop = length;
  return 0;
}

namespace {

int fs_open(FileStream* s, const char* path) {
  if (!s || !path) return -1;
  // A file left open by an earlier open is closed first.
  if (s->file) std::fclose(s->file);
  s->file = kv::named_file::fopen_read(native_path_a(path).c_str(), kv::named_file::kAnySize);
  s->file_size = -1;
  s->position = 0;
  if (!s->file) return -1;
  // If the size cannot be measured, the file stays open with file_size -1, and fs_read then
  // returns 0.
  if (std::fseek(s->file, 0, SEEK_END) != 0) return -1;
  s->file_size = std::ftell(s->file);
  std::fseek(s->file, 0, SEEK_SET);
  return 0;
}

int64_t fs_read(FileStream* s, void* buffer, int64_t length) {
  if (!s || !s->file || !buffer || length <= 0) return 0;
  // Reads stop at the size measured at open; position advances by the bytes actually read.
  const int64_t left = s->file_size - s->position;
  const int64_t n = length < left ? length : left;
  if (n <= 0) return 0;
  const int64_t got = static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(n), s->file));
  s->position += got;
  return got;
}

int64_t fs_size(FileStream* s) { return s ? s->file_size : -1; }
int64_t fs_tell(FileStream* s) { return s ? s->position : -1; }

int64_t fs_seek(FileStream* s, int64_t offset, int origin) {
  if (!s || !s->file) return -1;
  // After a failed seek, position is unchanged and returned; after a successful one, it is what
  // ftell reports.
  if (std::fseek(s->file, static_cast<long>(offset), origin) == 0) s->position = std::ftell(s->file);
  return s->position;
}

int fs_query(FileStream*) { return 0; }

void fs_close(FileStream* s) {
  if (!s) return;
  // Fields are reset so the stream can be opened again.
  if (s->file) std::fclose(s->file);
  s->file = nullptr;
  s->file_size = -1;
  s->position = 0;
}

}  // namespace

FileStream* file_stream_new(int kind) {
  // Any kind other than 0 gives null.
  if (kind != 0) return nullptr;
  // Filled with the functions in the order of FileStream's members, no file, size -1 and position
  // 0.
  auto* s = static_cast<FileStream*>(std::calloc(1, sizeof(FileStream)));
  if (!s) return nullptr;
  *s = {fs_open, fs_read, fs_size, fs_tell, fs_seek, fs_query, fs_close, nullptr, -1, 0};
  return s;
}

void file_stream_free(FileStream* stream) {
  if (!stream) return;
  // Closing goes through the stream's own pointer, so an open file is closed before the memory is
  // freed.
  stream->close(stream);
  std::free(stream);
}

}  // namespace kv::ui
