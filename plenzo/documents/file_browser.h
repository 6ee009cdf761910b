// The model under plenzo's own file browser: which files a folder lists for a
// FileTypeMask and how each is described, the folder tree of the drives with
// its lazy expansion and refresh, the name field and the chosen path. The
// dialog that draws it (grid, tree view, name field) fills itself from here.
//
// Paths are native UTF-16 paths with '/'; a folder's path ends in '/'.
// Single-threaded (plenzo's thread).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plenzo {

// Which kinds of file the grid lists.
enum FileTypeMask : int {
  kMaskInformation = 1,    // ".TXT"
  kMaskConfiguration = 2,  // ".CONF"
  kMaskPackage = 4,        // ".PKG", ".BIN", ".scp"
  kMaskKeyboardLayout = 8, // ".KBL"
};

// File kinds: the picture class of a row's icon.
constexpr int kKindInformation = 0x5721;
constexpr int kKindConfiguration = 0x5720;
constexpr int kKindPackage = 0x5722;
constexpr int kKindKeyboardLayout = 0x5723;

// Folder-tree pictures.
constexpr int kPictureDrive = 0x6204;
constexpr int kPictureFolder = 0x6206;
constexpr int kPictureFolderOpen = 0x6205;

// The kind of a file name under a mask, or -1 when it is not listed. The
// extension (from the last '.') is compared without regard to case.
int classify_file_by_extension(std::u16string_view name, int mask);
// The text a row shows: the name with its extension in capitals. Only the
// shown text changes; the file keeps its name.
std::u16string shown_file_name(std::u16string_view name);
// True when `text` ends in `suffix`, compared without regard to ASCII case.
bool ends_with_nocase(std::u16string_view text, std::u16string_view suffix);

// The description of a listed file, read through the bound library:
// get_ConfFileInfo for a configuration file ("Unknown Format" when it fails),
// "Script File" for ".scp", get_BinFileInfo for other packages (the other
// library is tried when the bound one cannot describe it, and the first one
// bound again), "Layout File", "Information File". Never waits on another
// program: a file whose lease is being broken is "Unknown Format" now.
std::u16string describe_file(const std::u16string& path, int kind);

struct FileRow {
  int kind = -1;
  std::u16string shown;        // "A.CONF"
  std::u16string name;         // "A.conf", what the name field gets
  std::u16string description;
  std::u16string size_text;    // the directory walk's texts
  std::u16string time_text;
};

// The rows of the files of `folder` that the mask lists, in the order of the
// walk; none when the folder cannot be walked.
std::vector<FileRow> list_folder_files(const std::u16string& folder, int mask);

struct FolderNode {
  std::u16string caption;
  std::u16string path;  // with a trailing '/'
  int picture = kPictureFolder;
  int open_picture = kPictureFolderOpen;
  bool expandable = false;
  bool expanded = false;  // its children were walked
  char drive = 0;         // 'A'..'Z' for a drive node, else 0
  FolderNode* parent = nullptr;
  std::vector<std::unique_ptr<FolderNode>> children;
};

// The folder that the browser opens at first: the user's documents folder +
// "/ZEVO/Kestravon Dravelkit/", both folders created when missing; empty when
// the documents folder is unknown or cannot be made.
std::u16string documents_browser_folder();

// Largest path the file system takes (bytes of UTF-8, with the terminator)
// and largest name of one path component.
constexpr size_t kPathLimit = 4096;
constexpr size_t kNameLimit = 255;
// True when the path fits those limits.
bool path_within_limits(const std::u16string& path);

class FileBrowser {
 public:
  // create_file_browser: the drive nodes and the documents folder opened,
  // its files listed under `mask`.
  explicit FileBrowser(int mask = kMaskConfiguration);

  // Mask of the next listing (set before the browser is shown).
  void set_mask(int mask) { mask_ = mask; }
  int mask() const { return mask_; }

  // Open mode shows the open picture; save mode does not.
  void set_open_mode(bool open) { open_mode_ = open; }
  bool open_mode() const { return open_mode_; }

  const std::vector<std::unique_ptr<FolderNode>>& roots() const { return roots_; }
  FolderNode* selected() const { return selected_; }
  const std::vector<FileRow>& rows() const { return rows_; }

  // NT_TREE_EXPANDING: the subfolders become child nodes (once).
  void expand(FolderNode* node);
  // NT_TREE_SELECTED: the grid lists the node's files, the name field is cleared.
  void select(FolderNode* node);
  // Opens the tree along a folder path (with '/'), selecting and listing
  // the last folder; false (first drive selected instead) when a level is missing.
  bool open_folder(const std::u16string& folder);
  // The node of a folder path among the expanded nodes, or null.
  FolderNode* find_node(const std::u16string& path) const;

  // Drives again, every expanded folder walked again, the selected node's
  // files listed under the current mask, the name field cleared.
  void refresh();

  // The name field.
  void set_name(std::u16string name) { name_ = std::move(name); }
  const std::u16string& name() const { return name_; }
  // NT_SELECTED on a row: the row's real file name into the name field.
  void select_row(size_t row);
  // NT_PRESSED: the same; the dialog then closes as if OK was used.
  void press_row(size_t row) { select_row(row); }

  // 1 when the name field is not empty and holds none of / \ < > ? | : * ".
  int is_valid_file_name() const;
  // The selected folder's path followed by the name field; empty when no
  // folder is selected or the name field is empty.
  std::u16string chosen_file_path() const;

 private:
  void add_drive_nodes(uint32_t mask);
  // False when the node's folder can no longer be walked (its parent drops it).
  bool sync_folder_nodes(FolderNode* node);
  void list_selected();

  int mask_ = kMaskConfiguration;
  bool open_mode_ = false;
  uint32_t drives_ = 0;
  std::vector<std::unique_ptr<FolderNode>> roots_;
  FolderNode* selected_ = nullptr;
  std::vector<FileRow> rows_;
  std::u16string name_;
};

}  // namespace plenzo
