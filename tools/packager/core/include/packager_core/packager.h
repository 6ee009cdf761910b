// The packager's rules below its window: the script list with its limits and
// running size, the security script, the moves, Pack, Import and Clean, the
// texts of the rows and the control states. The window shows what this holds
// and asks the person through PackagerHost; tests answer from a script.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scriptpkg/builder.h"
#include "scriptpkg/script_list.h"

namespace kv::packager {

constexpr char kCaption[] = "Packager";
constexpr char kInitFileNotFound[] = "Init file not found!";
constexpr char kLimitOfFiles[] = "You have reached the limit of files.";
constexpr char kLimit10k[] = "Package size limit (10k) reached.";
constexpr char kLimit128k[] = "Package size limit (128k) reached.";
// Each script adds its entry to the package besides its body.
constexpr uint32_t kEntryCost = 44;
constexpr uint32_t kLargeScript = 0x8000;   // a larger body needs the extended engine
constexpr uint32_t kTooLarge = 0x20000;
// The longest script file read: its stripped body stays under kTooLarge, and
// 16 MiB leaves its comments more room than any real script gives them.
constexpr uint64_t kScriptFileMax = 16u << 20;
constexpr size_t kSecurityNameChars = 32;   // shown in the security box
constexpr size_t kDateChars = 17;           // "%02d/%02d/%d  %02d:%02d"
constexpr int kNameCutPixels = 160;
constexpr size_t kNameCutChars = 40;

enum class Icon { kError, kWarning, kInformation };
enum class Answer { kYes, kNo, kCancel };

struct FileFilter {
  std::string label;    // "Script(*.ds1)"
  std::string pattern;  // "*.ds1;*.ds2"
};

// What the packager asks of the person. Texts are UTF-8, "\r\n" a line break;
// boxes carry the window title as caption.
class PackagerHost {
 public:
  virtual ~PackagerHost() = default;
  virtual void Box(const std::string& text, Icon icon) = 0;
  // A warning box with OK and Cancel; true for OK.
  virtual bool AskOkCancel(const std::string& text) = 0;
  // A warning box with Yes and No, Enter answering No; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  virtual Answer AskYesNoCancel(const std::string& text) = 0;
  // Open dialogs (the files must exist); empty on Cancel.
  virtual std::vector<std::string> OpenFiles(const FileFilter& filter, bool multiple) = 0;
  // A Save dialog with an overwrite prompt; nullopt on Cancel.
  virtual std::optional<std::string> SaveFile(const FileFilter& filter) = 0;
};

// Which controls (and their menu items) are enabled.
struct ControlStates {
  bool import = true, about = true;
  bool add = false, pack = false, clean = false, del = false;
  bool move_up = false, move_down = false;  // also Move to Top / Move to Bottom
  bool security_add = false, security_delete = false;
  bool operator==(const ControlStates&) const = default;
};

// The texts of one row, as the list shows them.
struct RowTexts {
  std::u16string no;    // "   %d"
  std::u16string name;  // whole; the window cuts it to 160 pixels
  std::u16string size;  // "%d B" or "%d.%03d KB"
  std::u16string date;  // 17 characters of date, then the description
};

// "   3"
std::u16string FormatNumber(int position);
// "1024 B", "1.500 KB"
std::u16string FormatSize(uint32_t size);
// A file's last-write time in local time: "%02d/%02d/%d  %02d:%02d".
std::u16string FormatDate(int64_t unix_seconds);
// The longest prefix of at most 40 characters that `width` finds no wider
// than 160 pixels, with "..." after it; the name itself when it fits.
std::u16string CutName(const std::u16string& name, const std::function<int(const std::u16string&)>& width);
// The tooltip of a row: its date column after the 17 date characters.
std::u16string RowTip(const std::u16string& date_column);

class Packager {
 public:
  // `own_folder` holds encrypt; `runner` and `temp` are what WritePackage uses.
  Packager(std::string own_folder, PackagerHost& host, ProcessRunner& runner, TempSpace& temp);
  ~Packager();
  Packager(const Packager&) = delete;
  Packager& operator=(const Packager&) = delete;

  // 0: 1D, 1: 2D. Chosen once at start; Import may change it.
  void SetPlatform(uint8_t platform);
  uint8_t platform() const { return state_.platform; }
  size_t max_files() const { return 8 * (state_.platform + 1u); }
  const char* PlatformName() const { return state_.platform ? "2D Scanner" : "1D Scanner"; }
  uint32_t running_size() const { return running_size_; }
  uint8_t v2_flag() const { return v2_flag_; }
  bool view_only() const { return view_only_; }
  size_t row_count() const { return rows_.size(); }
  const std::vector<RowTexts>& rows() const { return rows_; }
  bool HasSecurity() const;
  // The security box's text (the name cut to 32 characters) and its tooltip.
  std::u16string SecurityBoxText() const;
  std::u16string SecurityTip() const;
  const ScriptListNode& security_slot() const { return security_; }
  const ScriptList& list() const { return state_.list; }

  // Add (button 114): the Open dialog, then each chosen file in turn.
  void Add();
  // Adds the chosen files as the Add dialog does: an empty file is skipped,
  // any other refusal ends the loop.
  void AddFiles(const std::vector<std::string>& paths);
  // 0 added, 1 an empty file (reported), -1 refused (reported, except a
  // wrong extension, which is silent).
  int AddScriptToList(const std::string& path);
  // Security Add (120) and its drop; 0 or -1.
  void AddSecurity();
  int AddSecurityScript(const std::string& path);
  void DeleteSecurity();

  // Delete (115) of the selected rows; returns the selection afterwards.
  std::vector<int> DeleteRows(const std::vector<int>& selected);
  // Moves act on the first selected row; they return its new position.
  int MoveUp(int row);
  int MoveDown(int row);
  int MoveToTop(int row);
  int MoveToBottom(int row);

  // Pack (111): limits, the Save dialog, WritePackage, the notice.
  void Pack();
  // Import (134): the Open dialog and ReadPackage; true when a package was read.
  bool Import();
  bool ImportPath(const std::string& path);
  // Clean (112): asks first.
  void Clean();

  // Files dropped on the list or on the security box.
  void DropOnList(const std::vector<std::string>& paths);
  void DropOnSecurity(const std::vector<std::string>& paths);

  ControlStates States(const std::vector<int>& selected) const;

 private:
  // The file's stripped body, description and size; the refusals of
  // steps 2 to 4, shared by both adds. 0, 1 (empty) or -1.
  struct Loaded;
  int LoadScript(const std::string& path, bool data_script, Loaded* out);
  // Grows the running size by `cost` unless the platform's limit is passed.
  bool Grow(uint32_t cost);
  ScriptListNode* NodeAt(int row) const;
  void Unlink(ScriptListNode* node);
  void RebuildRows();
  void RecomputeRunningSize();

  PackagerState state_;
  ScriptListNode security_{};
  PackagerHost& host_;
  ProcessRunner& runner_;
  TempSpace& temp_;
  std::vector<RowTexts> rows_;
  uint32_t running_size_ = 0;
  uint8_t v2_flag_ = 0;
  bool view_only_ = false;
};

}  // namespace kv::packager
