/*
 * Builds the file browser's model: a tree of drive and folder nodes, the selected folder, and the
 * rows of files in that folder that match a kind mask, plus free helpers that classify, name and
 * describe files and check paths. The constructor makes one root per usable drive, then opens the
 * documents folder, else the home folder, else the first root. expand fills a node's children
 * once, from a sorted directory walk; select and select_row set the folder and the name that
 * chosen_file_path joins. refresh adds and removes drive roots by how the drive mask changed, then
 * sync_folder_nodes prunes vanished folders and inserts new ones, moving the selection up to a
 * surviving node (or clearing it with its drive) before the rows are listed again.
 */
#include "plenzo/documents/file_browser.h"

#include <algorithm>

#include "libplenzo/core/files/dir_listing.h"
#include "platform/drives.h"
#include "platform/named_file.h"
#include "platform/text.h"
#include "platform/user_folders.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/identity/identity.h"

namespace plenzo {

namespace {

// Only a–z are folded, so name comparisons ignore case just for ASCII letters.
char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

std::u16string upper_ascii(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = upper(c);
  return out;
}

// Takes the text from the last dot, uppercased: "scan.tar.conf" gives ".CONF"; a name without a
// dot gives an empty string.
std::u16string extension_of(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string() : upper_ascii(name.substr(dot));
}

// Stops at the first zero or at `capacity`, so a result with no terminator still yields at most
// `capacity` characters.
std::u16string from_buffer(const char16_t* buf, size_t capacity) {
  size_t n = 0;
  while (n < capacity && buf[n]) ++n;
  return {buf, n};
}

// Names as a person reads a listing: letters alike in either case, then
// the exact text to keep the order stable.
bool name_before(std::u16string_view a, std::u16string_view b) {
  // "readme" and "README" are equal once uppercased, so the exact compare decides and puts
  // "README" first.
  const std::u16string ua = upper_ascii(a), ub = upper_ascii(b);
  return ua != ub ? ua < ub : a < b;
}

// The subfolder names of a folder by name, whatever order the file system
// keeps them in (so a refresh places a new folder where it belongs); false
// when it cannot be walked.
bool subfolders(const std::u16string& folder, std::vector<std::u16string>& names) {
  names.clear();
  auto collect = [](void* user, const kv::ui::DirEntryInfo* e) {
    static_cast<std::vector<std::u16string>*>(user)->push_back(e->name);
  };
  // The names are sorted and returned even when the walk reports failure, holding whatever was
  // collected.
  const bool walked = kv::ui::list_directory(folder.c_str(), collect, &names, 0, 1) != 0;
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return name_before(a, b); });
  return walked;
}

bool has_subfolder(const std::u16string& folder) {
  return kv::ui::list_directory(folder.c_str(), nullptr, nullptr, 1, 1) == 1;
}

std::unique_ptr<FolderNode> make_folder_node(FolderNode* parent, const std::u16string& name) {
  auto node = std::make_unique<FolderNode>();
  node->caption = name;
  // Each path is the parent's path plus the name and a slash: "/home/u/" and "Docs" give
  // "/home/u/Docs/". The trailing slash lets find_node and open_folder match paths by prefix.
  node->path = parent->path + name + u"/";
  node->parent = parent;
  // Probed once here; the children themselves are made only when expand runs.
  node->expandable = has_subfolder(node->path);
  return node;
}

// Walks the parent links upward from `node`, so a node counts as inside itself; a null node is
// inside nothing.
bool contains(const FolderNode* tree, const FolderNode* node) {
  for (const FolderNode* n = node; n; n = n->parent)
    if (n == tree) return true;
  return false;
}

std::u16string drive_path(char letter) {
  // A letter without a root maps to "/", and a slash is appended when missing, so every root path
  // ends with '/'.
  std::string root = kv::drives::root(letter).value_or("/");
  if (root.empty() || root.back() != '/') root += '/';
  return kv::text::from_utf8(root);
}

}  // namespace

bool ends_with_nocase(std::u16string_view text, std::u16string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return upper_ascii(text.substr(text.size() - suffix.size())) == upper_ascii(suffix);
}

// The mask gates each kind, and ".PKG", ".BIN" and ".SCP" share one kind. For example, "a.conf"
// under a mask without kMaskConfiguration gives -1, and list_folder_files skips that file.
int classify_file_by_extension(std::u16string_view name, int mask) {
  const std::u16string ext = extension_of(name);
  if (ext.empty()) return -1;
  if (ext == u".TXT" && (mask & kMaskInformation)) return kKindInformation;
  if (ext == u".CONF" && (mask & kMaskConfiguration)) return kKindConfiguration;
  if ((ext == u".PKG" || ext == u".BIN" || ext == u".SCP") && (mask & kMaskPackage)) return kKindPackage;
  if (ext == u".KBL" && (mask & kMaskKeyboardLayout)) return kKindKeyboardLayout;
  return -1;
}

// Keeps the base name as typed and uppercases the extension: "setup.conf" is shown as
// "setup.CONF".
std::u16string shown_file_name(std::u16string_view name) {
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return std::u16string(name);
  return std::u16string(name.substr(0, dot)) + upper_ascii(name.substr(dot));
}

// Layout and information files get fixed texts, and ".scp" packages are "Script File". Other
// packages and configuration files are described by the scan library reading them. Any other kind
// is "Unknown Format".
std::u16string describe_file(const std::u16string& path, int kind) {
  switch (kind) {
    case kKindConfiguration:
      break;
    case kKindPackage:
      if (ends_with_nocase(path, u".scp")) return u"Script File";
      break;
    case kKindKeyboardLayout:
      return u"Layout File";
    case kKindInformation:
      return u"Information File";
    default:
      return u"Unknown Format";
  }
  // A listing never waits on another program: a file whose lease is being
  // broken now is not read, as any file that cannot be read. The one read
  // is held open meanwhile, so no write lease can be taken on it, and the
  // library reads it through that descriptor.
  const kv::named_file::HeldFile held(kv::text::to_utf8(path).c_str());
  // A file that cannot be held open is never read; it gets the same text as an unreadable one.
  if (!held.held()) return u"Unknown Format";
  const std::u16string file = kv::text::from_utf8(held.name());
  const ScanBindingTable& b = scan_binding();
  char16_t out[512] = {};
  if (kind == kKindConfiguration) {
    // A missing binding entry or a nonzero return both give "Unknown Format"; configuration files
    // are not retried with the other library.
    if (b.get_ConfFileInfo && b.get_ConfFileInfo(file.c_str(), out) == 0) return from_buffer(out, 512);
    return u"Unknown Format";
  }
  if (b.get_BinFileInfo && b.get_BinFileInfo(file.c_str(), out) == 0) return from_buffer(out, 512);
  // A first-generation file that scan cannot read (or the other way round).
  const LibraryKind first = current_library();
  // The retry runs only when the switch really changed the library. rebind_library then restores
  // the first library in every case, so the caller's binding is unchanged afterwards.
  switch_scan_library();
  std::u16string text = u"Unknown Format";
  const ScanBindingTable& other = scan_binding();
  out[0] = 0;
  if (current_library() != first && other.get_BinFileInfo && other.get_BinFileInfo(file.c_str(), out) == 0)
    text = from_buffer(out, 512);
  rebind_library(first);
  return text;
}

// Each matching file's description is computed during the walk, so listing a folder reads every
// configuration and package file in it. The rows are sorted with name_before.
std::vector<FileRow> list_folder_files(const std::u16string& folder, int mask) {
  struct Walk {
    int mask;
    std::vector<FileRow> rows;
  } walk{mask, {}};
  auto add_file_row = [](void* user, const kv::ui::DirEntryInfo* e) {
    auto* w = static_cast<Walk*>(user);
    const std::u16string name = e->name;
    const int kind = classify_file_by_extension(name, w->mask);
    if (kind < 0) return;
    FileRow row;
    row.kind = kind;
    row.name = name;
    row.shown = shown_file_name(name);
    row.description = describe_file(std::u16string(e->folder) + name, kind);
    row.size_text = e->size_text;
    row.time_text = e->time_text;
    w->rows.push_back(std::move(row));
  };
  kv::ui::list_directory(folder.c_str(), add_file_row, &walk, 0, 0);
  std::sort(walk.rows.begin(), walk.rows.end(),
            [](const FileRow& a, const FileRow& b) { return name_before(a.name, b.name); });
  return std::move(walk.rows);
}

// Creates "ZEVO/Kestravon Dravelkit" under the documents folder, stripping one trailing slash
// first so no double slash appears. The results of make_directory are not checked; the folder is
// returned with a trailing slash only when its drive type is fixed, else empty, which makes the
// constructor fall back.
std::u16string documents_browser_folder() {
  std::string docs;
  if (!documents_folder(docs) || docs.empty()) return {};
  if (docs.back() == '/') docs.pop_back();
  std::string folder = docs + "/ZEVO";
  make_directory(folder);
  folder += "/Kestravon Dravelkit";
  make_directory(folder);
  if (kv::ui::get_drive_type(kv::text::from_utf8(folder).c_str()) != kv::ui::kDriveFixed) return {};
  return kv::text::from_utf8(folder + "/");
}

// Counts UTF-8 bytes: the whole path plus a terminator must fit kPathLimit, and each
// slash-separated part must fit kNameLimit. "/a/bc" is checked as "", "a" and "bc", and the loop
// ends once `start` passes the end.
bool path_within_limits(const std::u16string& path) {
  const std::string p = kv::text::to_utf8(path);
  if (p.size() + 1 > kPathLimit) return false;
  size_t start = 0;
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    if (slash == std::string::npos) slash = p.size();
    if (slash - start > kNameLimit) return false;
    start = slash + 1;
  }
  return true;
}

// The drive roots are made first because open_folder can only reach a folder through a root.
FileBrowser::FileBrowser(int mask) : mask_(mask) {
  drives_ = kv::ui::get_usable_drives();
  add_drive_nodes(drives_);
  const std::u16string docs = documents_browser_folder();
  if (docs.empty() || !open_folder(docs)) {
    // Without a documents folder the user's home, not a drive's root (on
    // this system the root of the whole file system).
    const std::optional<std::string> home = kv::user_folders::home();
    if (!home || !open_folder(kv::text::from_utf8(*home + "/"))) {
      if (!roots_.empty()) select(roots_.front().get());
    }
  }
}

// Bit 0 stands for A and bit 25 for Z, so a mask of 0b101 adds "A:" and "C:". Drive roots are
// marked expandable without probing them.
void FileBrowser::add_drive_nodes(uint32_t mask) {
  for (int i = 0; i < 26; ++i) {
    if (!(mask & (1u << i))) continue;
    const char letter = static_cast<char>('A' + i);
    auto node = std::make_unique<FolderNode>();
    node->caption = std::u16string(1, static_cast<char16_t>(letter)) + u":";
    node->path = drive_path(letter);
    node->picture = node->open_picture = kPictureDrive;
    node->expandable = true;
    node->drive = letter;
    // Roots stay in letter order whenever they are added.
    auto at = std::find_if(roots_.begin(), roots_.end(), [&](const auto& r) { return r->drive > letter; });
    roots_.insert(at, std::move(node));
  }
}

// Runs once per node: `expanded` is set even when the walk fails, and such a node stays childless
// until refresh syncs it.
void FileBrowser::expand(FolderNode* node) {
  if (!node || node->expanded) return;
  std::vector<std::u16string> names;
  subfolders(node->path, names);
  for (const std::u16string& n : names) node->children.push_back(make_folder_node(node, n));
  node->expanded = true;
}

// Clears the chosen name and relists the rows; a null node leaves no rows.
void FileBrowser::select(FolderNode* node) {
  selected_ = node;
  name_.clear();
  list_selected();
}

void FileBrowser::list_selected() {
  rows_.clear();
  if (selected_) rows_ = list_folder_files(selected_->path, mask_);
}

// Only nodes already built are searched, and a match must equal `path` exactly, so a folder that
// has not been expanded is not found.
FolderNode* FileBrowser::find_node(const std::u16string& path) const {
  const std::vector<std::unique_ptr<FolderNode>>* level = &roots_;
  FolderNode* best = nullptr;
  // The deepest node whose path is a prefix of `path`, level by level.
  for (;;) {
    FolderNode* next = nullptr;
    for (const auto& n : *level) {
      if (path.compare(0, n->path.size(), n->path) == 0 && (!next || n->path.size() > next->path.size()))
        next = n.get();
    }
    if (!next) return best && best->path == path ? best : nullptr;
    best = next;
    if (best->path == path) return best;
    level = &best->children;
  }
}

// Every node on the way is expanded, and the target must end with a slash. "/home/u" is never
// matched: at "/home/" the next slash search fails, the loop breaks, the first root is selected
// and the call returns false.
bool FileBrowser::open_folder(const std::u16string& folder) {
  // The drive whose root is the longest prefix of the folder, then one
  // level for each folder below it.
  FolderNode* node = nullptr;
  for (const auto& r : roots_)
    if (folder.compare(0, r->path.size(), r->path) == 0 && (!node || r->path.size() > node->path.size()))
      node = r.get();
  while (node) {
    expand(node);
    if (node->path == folder) {
      select(node);
      return true;
    }
    const size_t slash = folder.find(u'/', node->path.size());
    if (slash == std::u16string::npos) break;
    const std::u16string prefix = folder.substr(0, slash + 1);
    FolderNode* child = nullptr;
    for (const auto& c : node->children)
      if (c->path == prefix) child = c.get();
    node = child;
  }
  if (!roots_.empty()) select(roots_.front().get());
  return false;
}

void FileBrowser::refresh() {
  const uint32_t now = kv::ui::get_usable_drives();
  // `gone` holds drives that were usable before and are not now; `added` holds the reverse.
  const uint32_t gone = drives_ & ~now, added = now & ~drives_;
  for (int i = 0; i < 26; ++i) {
    if (!(gone & (1u << i))) continue;
    const char letter = static_cast<char>('A' + i);
    auto it = std::find_if(roots_.begin(), roots_.end(), [&](const auto& r) { return r->drive == letter; });
    if (it == roots_.end()) continue;
    // A selection on a removed drive has no surviving ancestor, so it is cleared.
    if (contains(it->get(), selected_)) selected_ = nullptr;
    roots_.erase(it);
  }
  add_drive_nodes(added);
  drives_ = now;
  for (const auto& r : roots_) sync_folder_nodes(r.get());  // drives are always kept
  name_.clear();
  list_selected();
}

// Returns false to tell the caller to drop this node. An unexpanded node is only probed again, and
// drives always stay expandable.
bool FileBrowser::sync_folder_nodes(FolderNode* node) {
  if (!node->expanded) {
    node->expandable = node->drive || has_subfolder(node->path);
    return true;
  }
  std::vector<std::u16string> names;
  const bool walked = subfolders(node->path, names);
  // A folder that can no longer be walked loses its node; a drive only its children.
  if (!walked && !node->drive) return false;
  // A drive whose walk failed also arrives here with no names. The node collapses, and a selection
  // inside it moves up to it.
  if (names.empty()) {
    if (selected_ && selected_ != node && contains(node, selected_)) selected_ = node;
    node->children.clear();
    node->expanded = false;
    node->expandable = node->drive != 0;
    return true;
  }
  // Children whose folder vanished go.
  auto& kids = node->children;
  for (auto it = kids.begin(); it != kids.end();) {
    if (std::find(names.begin(), names.end(), (*it)->caption) == names.end()) {
      if (contains(it->get(), selected_)) selected_ = node;
      it = kids.erase(it);
    } else {
      ++it;
    }
  }
  // New subfolders after the node of the folder that precedes them in the walk.
  FolderNode* previous = nullptr;
  // Keeps the walk's sorted order: a new node goes right after the previous name's node, or first
  // when none precedes it.
  for (const std::u16string& n : names) {
    auto it = std::find_if(kids.begin(), kids.end(), [&](const auto& k) { return k->caption == n; });
    if (it == kids.end()) {
      auto at = kids.begin();
      if (previous)
        at = std::next(std::find_if(kids.begin(), kids.end(), [&](const auto& k) { return k.get() == previous; }));
      it = kids.insert(at, make_folder_node(node, n));
    }
    previous = it->get();
  }
  // Recurses into every child, new ones included. These are unexpanded, so they are only probed.
  for (auto it = kids.begin(); it != kids.end();) {
    if (sync_folder_nodes(it->get())) {
      ++it;
      continue;
    }
    if (contains(it->get(), selected_)) selected_ = node;
    it = kids.erase(it);
  }
  return true;
}

// An index past the rows is ignored and leaves the name unchanged.
void FileBrowser::select_row(size_t row) {
  if (row < rows_.size()) name_ = rows_[row].name;
}

// Returns 1 or 0; an empty name, or one holding any path or wildcard character listed, is invalid.
int FileBrowser::is_valid_file_name() const {
  if (name_.empty()) return 0;
  return name_.find_first_of(u"/\\<>?|:*\"") == std::u16string::npos ? 1 : 0;
}

// The folder path already ends with a slash, so a plain join gives the file's path; with no folder
// or no name the result is empty.
std::u16string FileBrowser::chosen_file_path() const {
  if (!selected_ || name_.empty()) return {};
  return selected_->path + name_;
}

}  // namespace plenzo
