// The writing side of two pack formats nothing in the system reads, and a
// small string intern table.
//
// ResourcePack: a table of count + 1 entries of 16 bytes ("dr", 0, type 1
// file / 255 end, three zero bytes, offset and size as 32-bit little-endian;
// sizes rounded up to 16), the contents in table order (each starting "ft"
// in its plain form, padded with zeros), and everything after the first two
// bytes scrambled as one block.
//
// LangPack: "langpack", a 32-bit total length counting itself and all after
// it, a 16-bit file count and a 16-bit 0, then one record per string file:
// its 32-bit length, a 16-byte header (version at 2, the string file's first
// 16 bits at 4), a 16-bit index, a 16-bit name size (the name's bytes with
// their terminator, plus 2), the name as UTF-16 with a terminator, and the
// string file's data. A string file is a 32-bit word, a 32-bit name size N
// (at most 256), N bytes of UTF-16 name, then the data.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::ui {

// XOR with a key sequence derived from the length alone: doing it twice
// restores the block.
void scramble_block(uint8_t* data, size_t length);

// `names`: `count` paths in slots of 256 bytes. 0 done; 1 for a count of 0
// or 256 and more, an unreadable content, a content that starts "ft" neither
// as stored nor unscrambled, or a file that cannot be written; i + 2 when
// name i matches no file. The work file (output + ".tmp") never stays.
int write_resource_pack(const char* output, int count, const char* names);

// args: the string file names, then the version text, then the output path.
// Each file is found by its exact name in the installed context's
// lang_pack_folder (./libplenzo/resouce_manager/strings by default) or below
// and printed to standard output; its index is its 1-based place in the
// list. 0 done; -1 with no output when a file is missing or malformed or
// the output cannot be written.
int build_lang_pack(const char* const* args, int count);
// The same from full paths in slots of 256 bytes; version "1.1", every index 1.
int build_lang_pack_from_paths(const char* paths, int count, const char* output);
// Sets the installed context's lang_pack_folder (null: the default); tests
// point it elsewhere.
void set_lang_pack_folder(const char* folder);

// The intern table, kept in the installed UI context (without one nothing is
// stored: intern answers null): texts with an integer value, 512 chains by
// name hash.
struct InternEntry {
  char* text;
  int value;
  InternEntry* next;
};
// The entry of the text; a new one takes `value`, an existing one keeps its own.
InternEntry* intern(const char* text, int value);
int intern_value(const char* text);          // creates the entry with 0 when needed
const char* intern_name(const char* text);   // the table's own copy
// Empties the table; texts handed out stay valid until intern_free or the
// context's end.
void intern_clear();
void intern_free();

}  // namespace kv::ui
