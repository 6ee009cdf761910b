// The identity strings, the Nulvo rules and the read-only access-right
// database.
#include <sqlite3.h>

#include <cstring>
#include <string>

#include "plenzo/identity/identity.h"
#include "platform/text.h"
#include "platform/user_folders.h"

namespace plenzo {
namespace {

struct Identity {
  std::string vendor, model, revision;
};

Identity& identity() {
  static Identity id;
  return id;
}

// The model rule's answer is 1 for these prefixes.
bool starts_with(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// An empty column (NULL in the file) takes no decision, like "0".
std::string decision(const std::string& column) { return column.empty() ? std::string("0") : column; }

constexpr const char* kAccessRightDb = "access_right.db3";

// The system's SQLite file layer, but taking a file name as it is given.
// Its own layer replaces every link in a name by the link's text before the
// open, so /proc/self/fd/<n>/x would be opened by the folder's path again,
// not in the folder that descriptor holds open; as given, the kernel goes
// through the descriptor. Registered once, under a name of its own, for the
// process's life.
int name_as_given(sqlite3_vfs*, const char* name, int size, char* out) {
  const size_t length = std::strlen(name);
  if (length >= static_cast<size_t>(size)) return SQLITE_CANTOPEN;
  std::memcpy(out, name, length + 1);
  return SQLITE_OK;
}

const char* as_given_files() {
  static const char* const name = [] {
    static sqlite3_vfs vfs;
    const sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
    if (system == nullptr) return static_cast<const char*>(nullptr);
    vfs = *system;
    vfs.pNext = nullptr;
    vfs.zName = "kestravon-as-given";
    vfs.xFullPathname = name_as_given;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : nullptr;
  }();
  return name;
}

// Read-only and never created: plenzo only reads the file. `flags` add to
// SQLite's open flags; `files` names its file layer (nullptr: the system's).
int open_read_only(AccessDb& d, const std::string& path, int flags, const char* files) {
  db_close(d);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | flags, files) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  d.db = db;
  return 0;
}

// `sql` with `texts` bound, its first row into `row`, on the database `d`
// opened (or not: then nothing is read); `d` is closed after.
int first_row(AccessDb& d, const std::string& sql, const std::vector<std::string>& texts,
              std::vector<std::string>& row) {
  int found = 0;
  if (d.db != nullptr && db_prepare(d, sql) == 0) {
    bool bound = true;
    for (size_t i = 0; i < texts.size() && bound; ++i) bound = db_bind_text(d, static_cast<int>(i) + 1, texts[i]) == 0;
    if (bound && db_step(d) == SQLITE_ROW) {
      int n = db_column_count(d);
      for (int i = 0; i < n; ++i) {
        const char* t = db_column_text(d, i);
        row.emplace_back(t != nullptr ? t : "");
      }
      found = 1;
    }
  }
  db_destroy(d);
  return found;
}

// query_first_row for the database `name` in the user's data folder: read
// in that folder whatever is renamed to its name meanwhile, a link at `name`
// not followed, a file another user may write not read (without /proc
// nothing can be read so, and there is no row).
int first_row_in(const kv::user_folders::DataFolder& folder, const char* name, const std::string& sql,
                 const std::vector<std::string>& texts, std::vector<std::string>& row) {
  row.clear();
  const char* files = as_given_files();
  if (files == nullptr || !file_exists_in(folder, name)) return 0;
  AccessDb d;
  db_init(d);
  open_read_only(d, "/proc/self/fd/" + std::to_string(folder.fd()) + "/" + name, SQLITE_OPEN_NOFOLLOW, files);
  return first_row(d, sql, texts, row);
}

}  // namespace

int parse_machine_info(const char16_t* info) {
  if (info == nullptr) return -1;
  std::string text = replace_all(kv::text::to_ansi(info), "KESTRAVON", "");
  std::vector<std::string> pieces;
  split_string(text, " ", pieces);
  if (pieces.size() < 3) return -1;
  store_machine_identity(pieces[0], pieces[1], pieces[2]);
  return 1;
}

void set_model_and_revision(const char16_t* model, const char16_t* revision) {
  std::string m = model != nullptr ? kv::text::to_ansi(model) : std::string();
  size_t blank = m.rfind(' ');
  if (blank != std::string::npos) m = m.substr(blank + 1);
  store_model_and_revision(m, revision != nullptr ? kv::text::to_ansi(revision) : std::string());
}

void store_machine_identity(const std::string& vendor, const std::string& model_id, const std::string& revision) {
  identity() = Identity{vendor, model_id, revision};
}

void store_model_and_revision(const std::string& model_id, const std::string& revision) {
  identity().model = model_id;
  identity().revision = revision;
}

void get_model_and_revision(std::string& model_id, std::string& revision) {
  model_id = identity().model;
  revision = identity().revision;
}

const std::string& vendor_token() { return identity().vendor; }

int is_nulvo_available() {
  int r = revision_rule();
  return r == -1 ? model_rule() : r;
}

int revision_rule() {
  const Identity& id = identity();
  if (revision_minor_digits(id.revision) == "05") return 1;
  return query_access_right(id.model, id.revision);
}

int model_rule() {
  const std::string& m = identity().model;
  return starts_with(m, "A") || starts_with(m, "PA") || starts_with(m, "ORV2") ? 1 : 0;
}

std::string revision_minor_digits(const std::string& revision) {
  size_t dot = revision.find('.');
  if (dot == std::string::npos) return {};
  return revision.substr(dot + 1, 2);
}

std::string access_right_db_path() {
  const std::string data = data_folder();
  return data.empty() ? std::string() : data + kAccessRightDb;
}

int query_access_right(const std::string& model_id, const std::string& revision) {
  const auto folder = kv::user_folders::open_data();
  std::vector<std::string> row;
  if (!folder ||
      first_row_in(*folder, kAccessRightDb,
                   " select enable_nulvo, disable_nulvo_rev_list from access_right where model_id = ? ", {model_id},
                   row) == 0 ||
      row.size() < 2)
    return -1;
  std::string enable = decision(row[0]);
  std::string disable = decision(row[1]);
  if (disable != "0" && (disable == "all" || disable == revision)) return 0;
  if (enable != "0") return enable == "all" || revision.compare(enable) >= 0 ? 1 : 0;
  return -1;
}

int query_first_row(const std::string& path, const std::string& sql, const std::vector<std::string>& texts,
                    std::vector<std::string>& row) {
  row.clear();
  if (!file_exists(path)) return 0;
  AccessDb d;
  db_init(d);
  db_open(d, path);
  return first_row(d, sql, texts, row);
}

// ---- database wrapper --------------------------------------------------------

void db_init(AccessDb& d) {
  d.db = nullptr;
  d.stmt = nullptr;
}

int db_open(AccessDb& d, const std::string& path) { return open_read_only(d, path, 0, nullptr); }

int db_prepare(AccessDb& d, const std::string& sql) {
  if (d.db == nullptr) return -1;
  db_finalize(d);
  if (sqlite3_prepare_v2(d.db, sql.c_str(), -1, &d.stmt, nullptr) != SQLITE_OK || d.stmt == nullptr) {
    db_finalize(d);
    return -1;
  }
  return 0;
}

int db_bind_text(AccessDb& d, int index, const std::string& text) {
  if (d.stmt == nullptr) return -1;
  return sqlite3_bind_text(d.stmt, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK
             ? 0
             : -1;
}

int db_step(AccessDb& d) { return d.stmt != nullptr ? sqlite3_step(d.stmt) : -1; }

int db_column_count(AccessDb& d) { return d.stmt != nullptr ? sqlite3_column_count(d.stmt) : 0; }

const char* db_column_text(AccessDb& d, int i) {
  if (d.stmt == nullptr) return nullptr;
  return reinterpret_cast<const char*>(sqlite3_column_text(d.stmt, i));
}

int db_column_int(AccessDb& d, int i) { return d.stmt != nullptr ? sqlite3_column_int(d.stmt, i) : 0; }

int db_exec(AccessDb& d, const std::string& sql) {
  if (d.db == nullptr) return -1;
  return sqlite3_exec(d.db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : -2;
}

void db_finalize(AccessDb& d) {
  if (d.stmt != nullptr) sqlite3_finalize(d.stmt);
  d.stmt = nullptr;
}

void db_close(AccessDb& d) {
  db_finalize(d);
  if (d.db != nullptr) sqlite3_close(d.db);
  d.db = nullptr;
}

void db_destroy(AccessDb& d) { db_close(d); }

}  // namespace plenzo
