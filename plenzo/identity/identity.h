// Scanner identity and access rights: which scanner or configuration is at
// hand (vendor token, model id, firmware revision), whether the Nulvo
// programming sheet is offered for it (fixed rules, then the access-right
// database), the per-user folders, the debug switch and the narrow-text
// helpers these use. Narrow text is the system code page; folders are UTF-8.
//
// Single-threaded (plenzo's thread). The database is only read, opened and
// closed by every query.
#pragma once
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kv::user_folders {
class DataFolder;
}

namespace plenzo {

// ---- identity ----------------------------------------------------------------
// Converts the machine information text to narrow text, removes every
// "KESTRAVON", splits the rest at blanks and keeps the first three pieces as
// vendor token, model id and revision: 1; fewer than three pieces: -1 and
// nothing changes.
int parse_machine_info(const char16_t* info);
// The model id is the part of `model` after its last blank (all of it
// without one).
void set_model_and_revision(const char16_t* model, const char16_t* revision);
void store_machine_identity(const std::string& vendor, const std::string& model_id, const std::string& revision);
void store_model_and_revision(const std::string& model_id, const std::string& revision);
void get_model_and_revision(std::string& model_id, std::string& revision);
const std::string& vendor_token();

// ---- Nulvo availability ------------------------------------------------------
// 1 available, 0 not: the revision rule, and the model rule when that one
// has no answer.
int is_nulvo_available();
// "05" as the two digits after the first '.': 1; else the database's answer.
int revision_rule();
// 1 for model ids beginning "A", "PA" or "ORV2"; else 0.
int model_rule();
std::string revision_minor_digits(const std::string& revision);
// The database row of the model: 1 granted, 0 refused, -1 no decision (no
// file, no table, no row, or "0" in both columns; an empty column counts as
// "0"). The model id is bound as a value, never pasted into the SQL.
int query_access_right(const std::string& model_id, const std::string& revision);
// data_folder() + "access_right.db3"; empty without a data folder. A text:
// the query reads the file through the data folder it opens.
std::string access_right_db_path();
// Opens the database read-only (never creating it), runs `sql` with `texts`
// bound to its parameters 1, 2, ... and reads the first row's columns (NULL
// as an empty text) into `row`: 1 when a row was read, else 0 (also when
// the file does not exist).
int query_first_row(const std::string& path, const std::string& sql, const std::vector<std::string>& texts,
                    std::vector<std::string>& row);

// ---- database wrapper --------------------------------------------------------
// A database handle and a statement handle, both empty at first. Without an
// open database every call answers its "nothing" value: -1 for open,
// prepare, bind, step and exec, 0 for the column count and integers, null
// for texts.
struct AccessDb {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
};
void db_init(AccessDb& d);
int db_open(AccessDb& d, const std::string& path);  // read-only; 0 or -1
int db_prepare(AccessDb& d, const std::string& sql);  // 0 or -1
int db_bind_text(AccessDb& d, int index, const std::string& text);  // 0 or -1
int db_step(AccessDb& d);  // SQLite's answer (100 a row, 101 done)
int db_column_count(AccessDb& d);
const char* db_column_text(AccessDb& d, int i);
int db_column_int(AccessDb& d, int i);
int db_exec(AccessDb& d, const std::string& sql);  // 0, -2 on an SQLite error
void db_finalize(AccessDb& d);
void db_close(AccessDb& d);
void db_destroy(AccessDb& d);

// ---- folders -----------------------------------------------------------------
// $XDG_DATA_HOME/ZEVO/ (default ~/.local/share/ZEVO/), with a trailing '/',
// when it is there and the user's alone; else empty, and nothing is read or
// written there. Looked at on every call (kv::user_folders::open_data, where
// scan keeps its files too). A text for showing: the access rules, the switch
// and the log are reached through the folder each use opens and checks, a
// link at their names not followed.
std::string data_folder();
// The user's documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs, else
// ~/Documents when it exists: 1; else 0 and `out` empty.
int documents_folder(std::string& out);
int get_documents_folder(std::string& out);
// 1 when the folder was created.
int make_directory(const std::string& path);
int create_folder(const std::string& path);
// The program's folder, kept the first time it is noted; noting it also
// looks once at the debug switch.
void remember_program_folder(const std::string& path);
void note_program_folder(const std::string& path);
const std::string& get_program_folder();
// The old per-user copies of files under a protected folder, as texts only:
// the parent of the data home + "Local/", that + "VirtualStore/", and that
// + `path` less its first three characters.
std::string virtual_store_path();
std::string virtual_store_folder();
std::string get_virtual_store_folder(const std::string& path);

// ---- debug log ---------------------------------------------------------------
// On when "debug.txt" exists in the data folder.
void init_debug_switch();
int debug_switch_on();
// When the switch is on, the text and a line end go to data_folder() +
// "debug.log" (nowhere without a data folder).
void append_debug_log(const std::string& text);
void log_line(const std::string& text);

// ---- narrow text ---------------------------------------------------------------
std::string left_part(const std::string& s, size_t n);
std::string right_part(const std::string& s, size_t n);
std::string trim_left(const std::string& s);   // blanks only
std::string trim_right(const std::string& s);
std::string trim_spaces(const std::string& s);
// The pieces of `s` between occurrences of `delimiter`, each trimmed of
// blanks; consecutive blanks give no empty pieces when the delimiter is one.
void split_string(const std::string& s, const std::string& delimiter, std::vector<std::string>& list);
// Replaces every occurrence of `from`, left to right; the replaced text is
// not searched again, so `to` may contain `from`.
std::string replace_all(const std::string& s, const std::string& from, const std::string& to);
// A regular file that opens for reading; false for an empty path.
bool file_exists(const std::string& path);
// The same for `name` in the user's data folder, opened; a link there is
// none, nor a file another user may write (DataFolder::open_read).
bool file_exists_in(const kv::user_folders::DataFolder& folder, const char* name);
bool file_exists_w(const char16_t* path);
std::u16string acp_to_wide(const std::string& s);
std::string wide_to_acp(const std::u16string& s);
std::string wide_to_utf8(const std::u16string& s);

}  // namespace plenzo
