// The identity strings, the Nulvo rules and the read-only access-right
// database.
#include <sqlite3.h>

#include <cstring>
#include <string>

#include "plenzo/identity/identity.h"
#include "platform/text.h"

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
  return data.empty() ? std::string() : data + "access_right.db3";
}

int query_access_right(const std::string& model_id, const std::string& revision) {
  std::vector<std::string> row;
  if (query_first_row(access_right_db_path(),
                      " select enable_nulvo, disable_nulvo_rev_list from access_right where model_id = ? ",
                      {model_id}, row) == 0 ||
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
  int found = 0;
  if (db_open(d, path) == 0 && db_prepare(d, sql) == 0) {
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

// ---- database wrapper --------------------------------------------------------

void db_init(AccessDb& d) {
  d.db = nullptr;
  d.stmt = nullptr;
}

int db_open(AccessDb& d, const std::string& path) {
  db_close(d);
  sqlite3* db = nullptr;
  // Read-only and never created: plenzo only reads the file.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  d.db = db;
  return 0;
}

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
