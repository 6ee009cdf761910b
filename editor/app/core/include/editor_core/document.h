// The open script and the file commands: New, Open, Save, Save As, Close,
// Parse, the reload question and dropped files. The controller holds the
// rules; the window shows the result through ScriptView, asks through
// DialogHost and reaches files through FileStore.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "editor_core/dialogs.h"
#include "editor_core/file_store.h"
#include "editor_core/simulation.h"

namespace kv::editor {

// The window side of the document.
class ScriptView {
 public:
  virtual ~ScriptView() = default;
  // The script edit: created for a new or newly opened script, destroyed on close.
  virtual bool HasEdit() const = 0;
  virtual void CreateEdit() = 0;
  virtual void DestroyEdit() = 0;
  // The edit's text as ANSI bytes; setting it leaves the edit unmodified and the caret at 0.
  virtual void SetEditText(const std::string& bytes) = 0;
  virtual std::string EditText() const = 0;
  virtual bool EditModified() const = 0;
  virtual void SetEditModified(bool modified) = 0;
  // The caret at a byte offset of the text.
  virtual void SetCaretOffset(size_t offset) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // Save, Save As, Close, Parse Script, Run Script and their toolbar buttons.
  virtual void EnableScriptCommands(bool enabled) = 0;
  virtual void ClearErrorMarker() = 0;
  // The output pane: emptied, and the sink parse messages go to.
  virtual void ClearOutput() = 0;
  virtual kv::script::ScriptSink* OutputSink() = 0;
};

class DocumentController {
 public:
  DocumentController(ScriptView& view, DialogHost& dialogs, FileStore& files, ScriptSession& session,
                     EditorState& state);

  bool IsOpen() const { return open_; }
  const std::string& path() const { return path_; }
  bool needs_parse() const { return needs_parse_; }

  // Sets the family and the output buffer that follows it.
  void SetFamily(int family);

  // File commands; each returns false when it stopped (Cancel, an error).
  bool NewScript();
  // `path` empty: the Open dialog. `reload`: the same file again, no save question.
  bool OpenScript(const std::string& path = {}, bool reload = false);
  // Writes the family's extension in place of another one; a file of that
  // other name that exists is replaced only after a Yes. False when nothing
  // was written (Cancel, No, a refused save).
  bool SaveScript(bool save_as);
  bool CloseScript(bool ask);
  // 0 nothing to do, -1 failed (save or parse), else the parse result.
  int ParseScript();
  // Parse for the Run Script dialog: true when the dialog may open.
  bool PrepareRun();
  // The window was activated (message 1025): asks to reload a file changed
  // by another program.
  void CheckReload();
  // The first dropped file.
  void DropFile(const std::string& path);
  // After an edit: the caption gets its modified mark once.
  void MarkModified();

 private:
  bool AskSaveChanges();  // Yes/No/Cancel; false on Cancel or a failed save
  void ShowError(const std::string& text, BoxIcon icon = BoxIcon::kError);
  // Says where the old content of `path` is kept, when a save of it was
  // interrupted.
  void TellOldCopy(const std::string& path, bool saved);
  void SetCaption(bool modified);

  ScriptView& view_;
  DialogHost& dialogs_;
  FileStore& files_;
  ScriptSession& session_;
  EditorState& state_;
  bool open_ = false;
  std::string path_;
  bool needs_parse_ = false;
  bool caption_marked_ = false;
  bool asking_reload_ = false;
  std::optional<WriteTime> write_time_;
};

}  // namespace kv::editor
