// frmXGWD, the document window: it holds the sheet in its rich-text box and
// the sheet's path (strcmd), reloads it for the preview, and as an editor of
// its own opens, saves, cuts, copies, pastes, finds, replaces, undoes and
// redoes. The viewer never shows it; this is its logic, below the window.
#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "docuvio/core/dialogs.h"
#include "docuvio/core/rich_text_box.h"
#include "docuvio/undo/undo.h"

namespace docuvio {

// The find dialog frmFind: its boxes and state.
struct FindState {
  QString find_text;     // cboFind
  QString replace_text;  // cboReplace
  bool whole_word = false;  // chkWholeWord "全文匹配"
  bool match_case = false;  // chkMatch "區分大小寫"
  int found_pos = -1;       // FoundPos
  bool replace_all = false; // bReplaceAll
  bool replace_enabled = false;  // btnReplace
  bool loaded = false;      // frmFind is loaded
};

// Texts of the windows, exactly as the user sees them.
namespace text {
inline const QString kDocumentCaption = QStringLiteral("相關文檔");
inline const QString kFindCaption = QStringLiteral("尋找或取代");
inline const QString kFindLabel = QStringLiteral("尋找內容:");
inline const QString kReplaceLabel = QStringLiteral("取代為:");
inline const QString kWholeWord = QStringLiteral("全文匹配");
inline const QString kMatchCase = QStringLiteral("區分大小寫");
inline const QString kFind = QStringLiteral("尋找");
inline const QString kReplace = QStringLiteral("取代");
inline const QString kReplaceAll = QStringLiteral("全部取代");
inline const QString kCancel = QStringLiteral("取消");
inline const QString kNotFound = QStringLiteral("字符未找到,請核對後重新尋找.");
inline const QString kReplaceResultTitle = QStringLiteral("取代結果");
inline const QString kReplaceResultHead = QStringLiteral("已尋找指定區域,");
inline const QString kReplaceResultTail = QStringLiteral("取代完成.");
inline const QString kBadFileName = QStringLiteral("錯誤的文件名");
inline const QString kUndo = QStringLiteral("取消");
inline const QString kRedo = QStringLiteral("重做");
inline const QString kCut = QStringLiteral("剪切");
inline const QString kCopy = QStringLiteral("複製");
inline const QString kPaste = QStringLiteral("黏貼");

// A file that could not be read or written, worded as the suite's other
// programs word it, with the system's reason on a second line.
QString cannot_open_file(int error, const QString& path);
QString cannot_save_file(int error, const QString& path);
// A sheet that does not fit in the memory.
QString out_of_memory(const QString& path);
}  // namespace text

// The find options of the dialog's boxes: 4 match case, plus 2 whole word.
int find_options(const FindState& f);

// The sheet path in a command line: the line less its three digits and the
// blank before them. A line that does not end in three digits is all path.
QString sheet_path_of(const QString& command_line);

class DocumentWindow : public QObject {
  Q_OBJECT

 public:
  // `timer` drives the undo engine's typing delay, its tick calling
  // undo_timer_tick(); null: a timer on the platform clock.
  explicit DocumentWindow(Dialogs& dialogs, UndoTimer* timer = nullptr, QObject* parent = nullptr);
  ~DocumentWindow() override;

  RichTextBox& box() { return box_; }
  Undo& undo() { return undo_; }
  const QString& strcmd() const { return strcmd_; }

  // Form_Load: the undo engine (250 ms), strcmd from the command line, the file.
  void load(const QString& command_line);
  // reloadrtf: the file strcmd again (an empty box when it is missing or not
  // RTF, and a message when it is too large for the memory).
  void reloadrtf();
  // Empties the box after the document's layout ran out of memory, and says so.
  void refuse_too_large();
  // Empties the box after the document turned out too tall to lay out, and says so.
  void refuse_too_long();
  // Runs `lay_out`, a layout of the box's document within the height Qt's
  // layout can place. A document that turns out too tall for it or too
  // large for the memory is refused as above. False when it was refused.
  bool within_bounds(const std::function<void()>& lay_out);
  // Before a view lays the box's document out by itself, at `width` pixels
  // and with no bound of its own (a QTextEdit does): laid out at that width
  // within the bound first, and refused when it does not fit.
  void check_for_view(qreal width);
  // The memory a file loaded must leave for what shows it (the preview's pictures).
  void keep_room(size_t bytes) { room_ = bytes; }

  // Toolbar commands.
  void open();
  void save();
  void cut();
  void copy();
  void paste();
  void undo_click();
  void redo_click();
  void show_find();  // button 7: loads frmFind
  void unload_find();

  // Key and mouse events of the box (Windows key codes; shift 1, Ctrl 2, Alt 4).
  // True when the key was taken.
  bool key_down(int key_code, int shift);
  void mouse_down();
  // The undo engine's typing timer ticked.
  void undo_timer_tick();

  // frmFind.
  FindState& find() { return find_; }
  void find_click();
  void replace_click();
  void replace_all_click();

  // Enabled states of the toolbar buttons and their hidden command buttons.
  bool cut_enabled() const { return cut_enabled_; }
  bool copy_enabled() const { return copy_enabled_; }
  bool paste_enabled() const { return paste_enabled_; }
  bool undo_enabled() const { return undo_enabled_; }
  bool redo_enabled() const { return redo_enabled_; }

 signals:
  void states_changed();
  void find_changed();
  void focus_box();
  // The box is about to take a file: a view lets go of its document, which
  // is not checked against the bound until it is laid out again.
  void loading_box();
  void box_loaded();

 private:
  // Loads the file into the box, saying why when it cannot be read; false
  // (and a message) when it was too large for the memory.
  bool load_box(const QString& path);
  void sel_change();
  void undo_state_changed();
  int run_find(int start);
  void open_file();
  void save_file();
  void replace_all();
  // A command that runs out of memory ends there and says so (dialogs.h).
  template <typename F>
  void command(F&& work) {
    within_memory(dialogs_, std::forward<F>(work));
  }

  Dialogs& dialogs_;
  RichTextBox box_;
  Undo undo_;
  std::unique_ptr<UndoTextBox> port_;
  std::unique_ptr<UndoTimer> own_timer_;
  UndoTimer* timer_;
  QString strcmd_;
  size_t room_ = 0;
  FindState find_;
  bool cut_enabled_ = false, copy_enabled_ = false, paste_enabled_ = false;
  bool undo_enabled_ = false, redo_enabled_ = false;
};

}  // namespace docuvio
