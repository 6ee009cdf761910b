// The editor's main window: the menu, and the client area with the toolbar,
// the gutter (painted here), the script edit, the output pane and the status
// bar at fixed rectangles. The document rules are DocumentController's; the
// window is its ScriptView.
#pragma once
#include <QMainWindow>
#include <QMap>
#include <QString>
#include <memory>

#include "dialogs.h"
#include "editor_core/document.h"
#include "editor_core/live_input.h"
#include "editor_core/script_files.h"
#include "editor_core/settings.h"
#include "editor_core/simulation.h"

class QAction;
class QToolBar;

namespace kv::editor {

class EditorStatusBar;
class MenuStyle;
class MyTextEdit;
class UiHost;

// Command ids of the menu, the toolbar and the keys.
enum CommandId : int {
  kCmdNew = 32772, kCmdOpen = 32771, kCmdSave = 32775, kCmdSaveAs = 32780, kCmdClose = 32779,
  kCmdExit = 105, kCmdParse = 32777, kCmdRun = 32778, kCmdInputSource = 32776, kCmdAbout = 104,
  kToolNew = 32781, kToolOpen = 32782, kToolSave = 32783, kToolSaveAs = 32784, kToolParse = 32785,
  kToolRun = 32786, kToolInputSource = 32787,
};

class EditorWindow : public QMainWindow, private ScriptView {
  Q_OBJECT
 public:
  // `folder` holds cfg.ini and config.ini (the program's own folder).
  EditorWindow(const QString& folder, const CommandLine& command_line, UiHost& host);
  ~EditorWindow() override;

  // The window's creation steps. False when the company setting is missing:
  // the message was shown, cfg.ini deleted, and the program ends.
  bool Start();
  void Command(int id);

  QWidget* client() const { return client_; }
  MyTextEdit* script_edit() const { return script_edit_; }
  MyTextEdit* output_pane() const { return output_; }
  EditorStatusBar* status_bar() const { return status_; }
  QToolBar* toolbar() const { return toolbar_; }
  QAction* action(int id) const { return actions_.value(id); }
  DocumentController& document() { return *doc_; }
  ScriptSession& session() { return *session_; }
  EditorSettings& settings() { return settings_; }
  EditorState& state() { return state_; }
  LiveInput& live() { return live_; }
  EditorContext& context() { return *ctx_; }
  int error_line() const { return error_line_; }
  // The error marker's y (0: not shown) and the gutter's rows.
  int MarkerY() const;
  int FirstVisibleLine() const;
  int LinesPerPage() const;
  int LineHeight() const;

  // Status bar: "Ln %d" and "Col %ld" of the script edit's caret.
  void UpdateCaretStatus();
  // A double-click on an output line ">>> Error at line (n): ": the caret,
  // the marker and the selection go to line n.
  void GoToErrorLine(MyTextEdit* pane);
  // Draws the client area (the gutter) into `p` for the damaged `area`.
  void PaintClient(QPainter& p, const QRect& area);
  // Places the children for the client's current size.
  void Relayout();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  // ScriptView
  bool HasEdit() const override { return script_edit_ != nullptr; }
  void CreateEdit() override;
  void DestroyEdit() override;
  void SetEditText(const std::string& bytes) override;
  std::string EditText() const override;
  bool EditModified() const override;
  void SetEditModified(bool modified) override;
  void SetCaretOffset(size_t offset) override;
  void SetCaption(const std::string& caption) override;
  void EnableScriptCommands(bool enabled) override;
  void ClearErrorMarker() override;
  void ClearOutput() override;
  kv::script::ScriptSink* OutputSink() override;

  void CreateMenus();
  void CreateToolbar();
  QAction* AddAction(int id, const QString& text, int icon, int disabled_icon);
  void OnKey(int key, Qt::KeyboardModifiers modifiers);
  void ShowRunScriptDialog();
  void Destroyed();

  class PaneSink;

  QString folder_;
  UiHost& host_;
  CommandLine command_line_;
  EditorSettings settings_;
  EditorState state_;
  std::unique_ptr<ScriptSession> session_;
  PosixFileStore files_;
  LiveInput live_;
  std::unique_ptr<PaneSink> sink_;
  std::unique_ptr<DocumentController> doc_;
  std::unique_ptr<EditorContext> ctx_;
  MenuStyle* menu_style_ = nullptr;

  QWidget* client_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  MyTextEdit* script_edit_ = nullptr;
  MyTextEdit* output_ = nullptr;
  EditorStatusBar* status_ = nullptr;
  QMap<int, QAction*> actions_;
  int error_line_ = 0;
  bool started_ = false;
  bool destroyed_ = false;
};

}  // namespace kv::editor
