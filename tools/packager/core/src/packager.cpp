/*
 * Implements the Packager. It keeps the script list in state_ and a separate security node,
 * mirrors the list into rows_, and keeps running_size_ as the sum of each script's stripped body
 * plus kEntryCost. Both kinds of add go through LoadScript (open, read, strip, size checks) and
 * then Grow, which refuses a total that, with the package header, passes the platform limit. Moves
 * and deletes relink nodes and then rebuild rows_. Pack hands the state to WritePackage and Import
 * fills it from ReadPackage, after which the list is view only until Clean, or until a failed
 * import leaves no list. Every notice and question goes through PackagerHost.
 */
#include "packager_core/packager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/local_time.h"
#include "platform/named_file.h"
#include "platform/replace_file.h"
#include "platform/text.h"
#include "scriptpkg/strip.h"

namespace kv::packager {

namespace {

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

constexpr char kFileTooLarge[] = "File is too large: %s.";

// Formats one string argument into at most 4095 characters; snprintf cuts anything longer.
std::string Printf(const char* format, const std::string& a) {
  char text[4096];
  std::snprintf(text, sizeof text, format, a.c_str());
  return text;
}

// Only '/' separates folders here; a path without one is its own file name.
std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text after the last '.', or nullopt without one.
std::optional<std::string> Extension(const std::string& name) {
  // rfind takes the last dot, so "a.b.ds1" gives "ds1". A name ending in '.' gives an empty
  // extension, not nullopt.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  return name.substr(dot + 1);
}

std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Returns nullopt when stat fails; callers then date the file at time 0.
std::optional<int64_t> ModificationTime(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtime);
}

// Copies at most capacity - 1 characters and always writes the terminator, so capacity must be at
// least 1.
void CopyText(char16_t* dst, size_t capacity, const std::u16string& text) {
  const size_t n = std::min(text.size(), capacity - 1);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), dst);
  dst[n] = u'\0';
}

std::u16string NodeName(const ScriptListNode& n) { return std::u16string(n.name, text::u16len(n.name)); }

// The description, converted, at most 255 characters.
std::u16string Description(const ScriptListNode& n) {
  std::u16string d = text::from_ansi(std::string_view(n.description, strnlen(n.description, sizeof n.description)));
  if (d.size() > kDescriptionSize - 1) d.resize(kDescriptionSize - 1);
  return d;
}

// Where the old content of the package at `path` is kept, when a save of it
// was interrupted: told once it is opened or (`saved`) saved.
void TellOldCopy(PackagerHost& host, const std::string& path, bool saved) {
  using replace_file::Told;
  const std::string note = replace_file::old_copy_note(path, saved ? Told::Saved : Told::Open);
  // An empty note means there is nothing to tell, and no box appears.
  if (!note.empty()) host.Box(note, Icon::kWarning);
}

// The builder's and reader's messages go to the person as boxes.
class HostSink : public MessageSink {
 public:
  explicit HostSink(PackagerHost& host) : host_(host) {}
  void error(const std::string& text) override { host_.Box(text, Icon::kError); }
  bool ask_ok_cancel(const std::string& text) override { return host_.AskOkCancel(text); }
  bool ask_yes_no(const std::string& text) override { return host_.AskYesNo(text); }

 private:
  PackagerHost& host_;
};

}  // namespace

std::u16string FormatNumber(int position) {
  char text[32];
  std::snprintf(text, sizeof text, "   %d", position);
  return Ascii(text);
}

std::u16string FormatSize(uint32_t size) {
  char text[48];
  // Sizes up to and including 1024 show in bytes. Above that, the fraction is thousandths of 1024
  // bytes, truncated: 1536 gives 1 and 512 * 1000 / 1024 = 500, so "1.500 KB".
  if (size <= 1024)
    std::snprintf(text, sizeof text, "%u B", size);
  else
    std::snprintf(text, sizeof text, "%u.%03u KB", size / 1024, (size % 1024) * 1000 / 1024);
  return Ascii(text);
}

std::u16string FormatDate(int64_t unix_seconds) {
  const LocalTime t = local_time_of(unix_seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%02d/%02d/%d  %02d:%02d", t.month, t.day, t.year, t.hour, t.minute);
  return Ascii(text);
}

std::u16string CutName(const std::u16string& name, const std::function<int(const std::u16string&)>& width) {
  // The whole name is measured first. Only when it is too wide does the search shrink from at most
  // 40 characters, one character at a time.
  if (width(name) <= kNameCutPixels) return name;
  size_t n = std::min(name.size(), kNameCutChars);
  while (n > 0 && width(name.substr(0, n)) > kNameCutPixels) --n;
  return name.substr(0, n) + u"...";
}

std::u16string RowTip(const std::u16string& date_column) {
  // A column of 17 characters or fewer has no description, so the tip is empty.
  return date_column.size() > kDateChars ? date_column.substr(kDateChars) : std::u16string();
}

struct Packager::Loaded {
  std::string body;
  std::string description;
};

Packager::Packager(std::string own_folder, PackagerHost& host, ProcessRunner& runner, TempSpace& temp)
    : host_(host), runner_(runner), temp_(temp) {
  state_.own_folder = std::move(own_folder);
}

Packager::~Packager() { ClearScriptList(&security_, &state_.list); }

// Any nonzero value selects the 2D constant.
void Packager::SetPlatform(uint8_t platform) { state_.platform = platform ? kPlatform2D : kPlatform1D; }

// The slot counts as set with either a body or a name, since an imported security script can carry
// a name without a body.
bool Packager::HasSecurity() const { return security_.data != nullptr || security_.name[0] != u'\0'; }

std::u16string Packager::SecurityBoxText() const {
  std::u16string name = NodeName(security_);
  if (name.size() > kSecurityNameChars) name.resize(kSecurityNameChars);
  return name;
}

std::u16string Packager::SecurityTip() const { return HasSecurity() ? Description(security_) : std::u16string(); }

bool Packager::Grow(uint32_t cost) {
  // The cost is added first and taken back on refusal, so running_size_ changes only when the
  // script fits. The check counts kPackageHeaderSize as well.
  running_size_ += cost;
  const bool two_d = state_.platform != kPlatform1D;
  const uint32_t limit = two_d ? kSizeLimit2D : kSizeLimit1D;
  if (running_size_ + kPackageHeaderSize > limit) {
    running_size_ -= cost;
    host_.Box(two_d ? kLimit128k : kLimit10k, Icon::kError);
    return false;
  }
  return true;
}

// Returns 0 when loaded, 1 for an empty file, -1 for a file or body that is too large, and -2 when
// the file cannot be opened or stat'ed. Each refusal shows its own box.
int Packager::LoadScript(const std::string& path, bool data_script, Loaded* out) {
  struct stat st{};
  // A file longer than kScriptFileMax fails with EFBIG and gets the too-large box. Any other
  // failure is shown with its errno.
  const int fd = kv::named_file::open_read(path.c_str(), kScriptFileMax);
  int err = fd < 0 ? errno : 0;
  if (err == EFBIG) {
    host_.Box(Printf(kFileTooLarge, path), Icon::kError);
    return -1;
  }
  if (!err && ::fstat(fd, &st) != 0) err = errno;
  if (err) {
    if (fd >= 0) ::close(fd);
    char text[4096];
    std::snprintf(text, sizeof text, "Can not open file(%d): %s.", err, path.c_str());
    host_.Box(text, Icon::kError);
    return -2;
  }
  if (st.st_size == 0) {
    ::close(fd);
    host_.Box(Printf("Can not add an empty file: %s.", path), Icon::kError);
    return 1;
  }
  // Read no more than the size taken: a file that grows meanwhile is cut there.
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);

  // The marker is tested on the raw bytes, before stripping. compare is nonzero for a file shorter
  // than the marker.
  bool needs_v2 = data_script && bytes.compare(0, kV2MarkerLength, kV2Marker) == 0;
  out->body = StripScript(bytes, &out->description);
  // A stripped body above 0x8000 bytes also needs the extended engine, for example a body of 40000
  // bytes.
  if (data_script && out->body.size() > kLargeScript) needs_v2 = true;
  if (needs_v2) {
    // Kept for every later package, whatever becomes of this script.
    v2_flag_ = kV2Flag;
    host_.Box(Printf("%s.\r\nPlease ensure scanner F/W is supported.\r\nScanner Ferroquill Premium Rev. 0.9-2.0-0.90.02\r\n",
                     path),
              Icon::kWarning);
  }
  // A body of exactly 0x20000 bytes is refused too. The v2 flag set above stays set even then.
  if (out->body.size() >= kTooLarge) {
    host_.Box(Printf(kFileTooLarge, path), Icon::kError);
    return -1;
  }
  return 0;
}

int Packager::AddScriptToList(const std::string& path) {
  const std::string name = FileName(path);
  // A name without an extension passes this check and is loaded as a script. A wrong extension
  // returns -1 without a box, which still stops AddFiles.
  if (const auto ext = Extension(name)) {
    if (*ext != "ds1" && *ext != "ds2") return -1;
    if (*ext == "ds2" && state_.platform == kPlatform1D) return -1;
  }
  Loaded loaded;
  const int rc = LoadScript(path, true, &loaded);
  // Folds -2 into -1, so callers see only 0, 1 or -1.
  if (rc != 0) return rc == 1 ? 1 : -1;
  const uint32_t size = static_cast<uint32_t>(loaded.body.size());
  if (!Grow(size + kEntryCost)) return -1;

  // The size was reserved by Grow before a node is taken, so this refusal must give it back.
  ScriptListNode* node = rows_.size() >= max_files() ? nullptr : TakeFreeNode(&state_.list);
  if (!node) {
    running_size_ -= size + kEntryCost;
    host_.Box(kLimitOfFiles, Icon::kError);
    return -1;
  }
  const std::u16string stem = text::from_utf8(WithoutExtension(name));
  SetScriptName(node, stem.data(), stem.size());
  CopyText(node->date, kScriptDateChars, FormatDate(ModificationTime(path).value_or(0)));
  // snprintf cuts the description to the size of the node's field.
  std::snprintf(node->description, sizeof node->description, "%s", loaded.description.c_str());
  SetScriptBody(node, reinterpret_cast<const uint8_t*>(loaded.body.data()), size);
  AppendNode(&state_.list, node);
  RebuildRows();
  return 0;
}

void Packager::AddFiles(const std::vector<std::string>& paths) {
  // Only -1 stops the loop; an empty file (1) moves on to the next path.
  for (const std::string& p : paths)
    if (AddScriptToList(p) == -1) break;
}

void Packager::Add() {
  const FileFilter filter = state_.platform == kPlatform1D ? FileFilter{"Script(*.ds1)", "*.ds1"}
                                                           : FileFilter{"Script(*.ds1; *.ds2)", "*.ds1;*.ds2"};
  AddFiles(host_.OpenFiles(filter, true));
}

int Packager::AddSecurityScript(const std::string& path) {
  Loaded loaded;
  const int rc = LoadScript(path, false, &loaded);
  // Only a file that cannot be opened leaves the previous security script in place.
  if (rc == -2) return -1;  // not opened: nothing changes
  // The script set before gives way first; a refusal from here on leaves none.
  if (HasSecurity()) running_size_ -= security_.size + kEntryCost;
  const uint32_t size = static_cast<uint32_t>(loaded.body.size());
  // An empty or too-large file clears the slot as well, unlike the open failure above.
  if (rc != 0 || !Grow(size + kEntryCost)) {
    ClearScriptNode(&security_);
    return -1;
  }
  // The node is cleared before it is filled, so nothing of the previous script remains.
  ClearScriptNode(&security_);
  const std::u16string stem = text::from_utf8(WithoutExtension(FileName(path)));
  SetScriptName(&security_, stem.data(), stem.size());
  CopyText(security_.date, kScriptDateChars, FormatDate(ModificationTime(path).value_or(0)));
  std::snprintf(security_.description, sizeof security_.description, "%s", loaded.description.c_str());
  SetScriptBody(&security_, reinterpret_cast<const uint8_t*>(loaded.body.data()), size);
  return 0;
}

void Packager::AddSecurity() {
  const auto files = host_.OpenFiles({"Security Script(*.ssc)", "*.ssc"}, false);
  if (!files.empty()) AddSecurityScript(files.front());
}

void Packager::DeleteSecurity() {
  if (!HasSecurity()) return;
  running_size_ -= security_.size + kEntryCost;
  ClearScriptNode(&security_);
}

ScriptListNode* Packager::NodeAt(int row) const {
  // Walks from head and returns nullptr for a negative row or a row past the end.
  if (row < 0) return nullptr;
  ScriptListNode* n = state_.list.head;
  for (int i = 0; n && i < row; ++i) n = n->next;
  return n;
}

// Does nothing if the node is not in the list. It moves tail back when the last node leaves.
void Packager::Unlink(ScriptListNode* node) {
  ScriptList& l = state_.list;
  ScriptListNode* prev = nullptr;
  for (ScriptListNode* p = l.head; p; prev = p, p = p->next) {
    if (p != node) continue;
    (prev ? prev->next : l.head) = p->next;
    if (l.tail == p) l.tail = prev;
    p->next = nullptr;
    return;
  }
}

std::vector<int> Packager::DeleteRows(const std::vector<int>& selected) {
  if (view_only_) return selected;
  // The set drops duplicate rows and sorts them, so each node is unlinked only once.
  const std::set<int> rows(selected.begin(), selected.end());
  std::vector<ScriptListNode*> gone;
  // All nodes are found before any is unlinked, because unlinking would shift the row numbers
  // after it.
  for (int r : rows)
    if (ScriptListNode* n = NodeAt(r)) gone.push_back(n);
  if (gone.empty()) return {};
  for (ScriptListNode* n : gone) {
    running_size_ -= n->size + kEntryCost;
    Unlink(n);
    ClearScriptNode(n);
  }
  RebuildRows();
  // After a single delete, the same position stays selected, clamped to the new last row: deleting
  // row 4 of rows 0 to 4 selects min(4, 3) = 3. Deleting several rows clears the selection.
  if (gone.size() != 1 || rows_.empty()) return {};
  return {std::min(*rows.begin(), static_cast<int>(rows_.size()) - 1)};
}

int Packager::MoveUp(int row) {
  ScriptListNode* n = NodeAt(row);
  if (view_only_ || !n || row == 0) return row;
  // Found while n is still linked, so row - 1 still names its predecessor.
  ScriptListNode* before = NodeAt(row - 1);
  Unlink(n);
  // Relinked in front of its predecessor.
  ScriptList& l = state_.list;
  if (row - 1 == 0) {
    n->next = l.head;
    l.head = n;
  } else {
    // Unlinking n does not move the nodes before it, so row - 2 still names the node in front of
    // the predecessor.
    ScriptListNode* prev = NodeAt(row - 2);
    n->next = before;
    prev->next = n;
  }
  RebuildRows();
  return row - 1;
}

int Packager::MoveDown(int row) {
  ScriptListNode* next = NodeAt(row + 1);
  // The last row has no successor and comes back unchanged.
  if (view_only_ || row < 0 || !next) return row;
  // Moving a row down is moving its successor up.
  MoveUp(row + 1);
  return row + 1;
}

int Packager::MoveToTop(int row) {
  ScriptListNode* n = NodeAt(row);
  if (view_only_ || !n || row == 0) return row;
  Unlink(n);
  n->next = state_.list.head;
  state_.list.head = n;
  if (!state_.list.tail) state_.list.tail = n;
  RebuildRows();
  return 0;
}

int Packager::MoveToBottom(int row) {
  ScriptListNode* n = NodeAt(row);
  // The tail is already at the bottom, so it is returned unchanged.
  if (view_only_ || !n || n == state_.list.tail) return row;
  Unlink(n);
  AppendNode(&state_.list, n);
  RebuildRows();
  return static_cast<int>(rows_.size()) - 1;
}

void Packager::Pack() {
  if (view_only_ || (rows_.empty() && !HasSecurity())) return;
  if (rows_.size() > max_files()) {
    host_.Box("You have reached the limit of files, please delete files from the listview.", Icon::kError);
    return;
  }
  const bool two_d = state_.platform != kPlatform1D;
  // Uses the same limit as Grow, checked once more before anything is written.
  if (running_size_ + kPackageHeaderSize > (two_d ? kSizeLimit2D : kSizeLimit1D)) {
    host_.Box(two_d ? kLimit128k : kLimit10k, Icon::kError);
    return;
  }
  const auto chosen = host_.SaveFile({"Package(*.scp)", "*.scp"});
  if (!chosen) return;
  // WritePackage gets the path by pointer, and the notice below uses whatever path it leaves
  // there.
  std::u16string path = text::from_utf8(*chosen);
  HostSink sink(host_);
  const PackagerServices services{&sink, &temp_, &runner_};
  // The flag word ORs the v2 flag with the platform value. A nonzero result returns without a
  // notice.
  if (WritePackage(&state_, services, &path, &security_, uint32_t{v2_flag_} | state_.platform) != 0) return;
  const std::string written = text::to_utf8(path);
  char text[8192];
  std::snprintf(text, sizeof text, "Package %s has been saved to %s.", FileName(written).c_str(), written.c_str());
  host_.Box(text, Icon::kInformation);
  TellOldCopy(host_, written, true);
}

bool Packager::Import() {
  const auto files = host_.OpenFiles({"Script(*.scp)", "*.scp"}, false);
  return !files.empty() && ImportPath(files.front());
}

bool Packager::ImportPath(const std::string& path) {
  HostSink sink(host_);
  const std::u16string wide = text::from_utf8(path);
  if (ReadPackage(&state_, &sink, &wide, &security_) == 0) {
    // A read package is for viewing only: delete, moves, adds, drops and Pack refuse until Clean.
    view_only_ = true;
    const std::u16string date = FormatDate(ModificationTime(path).value_or(0));
    // Every row and the security slot get the package file's time, not a time of their own.
    for (ScriptListNode* n = state_.list.head; n; n = n->next) CopyText(n->date, kScriptDateChars, date);
    if (security_.name[0]) CopyText(security_.date, kScriptDateChars, date);
    RecomputeRunningSize();
    RebuildRows();
    TellOldCopy(host_, path, false);
    return true;
  }
  // On failure, the view is reset only when no list is left; a list that is still present is kept
  // as it is.
  if (!state_.list.head) {
    rows_.clear();
    view_only_ = false;
    // An imported security script has no body to pack; it leaves with the view.
    if (!security_.data) ClearScriptNode(&security_);
    RecomputeRunningSize();
  }
  return false;
}

void Packager::Clean() {
  // With nothing to clean, it returns without asking. No and Cancel both keep everything.
  if (rows_.empty() && security_.name[0] == u'\0') return;
  if (host_.AskYesNoCancel("Are you sure you want to remove all the scripts ?") != Answer::kYes) return;
  ClearScriptList(&security_, &state_.list);
  ClearScriptNode(&security_);
  running_size_ = 0;
  rows_.clear();
  view_only_ = false;
}

void Packager::DropOnList(const std::vector<std::string>& paths) {
  if (view_only_) return;
  bool script_seen = false;
  for (const std::string& p : paths) {
    const auto ext = Extension(FileName(p));
    const bool script = ext && (*ext == "ds1" || *ext == "ds2");
    // A .ds2 file on the 1D platform is skipped without a box.
    if (ext && *ext == "ds2" && state_.platform == kPlatform1D) continue;
    // Paths before the first script are skipped. Once a script has been seen, every path goes to
    // AddScriptToList, whose silent refusal of a wrong extension then ends the loop.
    if (!script && !script_seen) continue;
    script_seen = script_seen || script;
    if (AddScriptToList(p) == -1) break;
  }
}

void Packager::DropOnSecurity(const std::vector<std::string>& paths) {
  if (view_only_) return;
  // Each .ssc replaces the one before it, so the slot ends as the last one leaves it.
  for (const std::string& p : paths) {
    const auto ext = Extension(FileName(p));
    if (ext && *ext == "ssc") AddSecurityScript(p);
  }
}

ControlStates Packager::States(const std::vector<int>& selected) const {
  ControlStates s;
  const bool edit = !view_only_;
  const bool any = !rows_.empty() || HasSecurity();
  const int rows = static_cast<int>(rows_.size());
  // Add is enabled only while there is room for another row.
  s.add = edit && rows_.size() < max_files();
  s.pack = edit && any;
  // Clean stays enabled in view-only mode even when nothing is listed.
  s.clean = any || view_only_;
  s.del = edit && !selected.empty();
  // Moves need exactly one selected row in a list of two or more rows. The first row cannot move
  // up and the last cannot move down.
  const bool one = edit && selected.size() == 1 && rows > 1;
  s.move_up = one && selected[0] != 0;
  s.move_down = one && selected[0] != rows - 1;
  s.security_add = edit;
  s.security_delete = edit && HasSecurity();
  return s;
}

void Packager::RebuildRows() {
  rows_.clear();
  int position = 1;
  // Numbering starts at 1. The date column joins the date with the description, which RowTip
  // splits apart again after 17 characters.
  for (const ScriptListNode* n = state_.list.head; n; n = n->next) {
    RowTexts r;
    r.no = FormatNumber(position++);
    r.name = NodeName(*n);
    r.size = FormatSize(n->size);
    r.date = std::u16string(n->date, text::u16len(n->date)) + Description(*n);
    rows_.push_back(std::move(r));
  }
}

// Called after an import, where the sizes come from the package that was read rather than from
// adds.
void Packager::RecomputeRunningSize() {
  running_size_ = 0;
  for (const ScriptListNode* n = state_.list.head; n; n = n->next) running_size_ += n->size + kEntryCost;
  if (HasSecurity()) running_size_ += security_.size + kEntryCost;
}

}  // namespace kv::packager
