// The open script and the file commands.
#include "editor_core/document.h"

#include <cerrno>

namespace kv::editor {

namespace {

// Box texts. Their line breaks are CR LF.
constexpr char kSaveChanges[] = "Save changes?";
constexpr char kReloadQuestion[] = "This file has been modified by another program.\r\nDo you want to reload it?";
constexpr char kOutOfMemory[] = "Out of memory.";

}  // namespace

// Only references are kept, so the view, dialogs, store, session and state must outlive the
// controller.
DocumentController::DocumentController(ScriptView& view, DialogHost& dialogs, FileStore& files,
                                       ScriptSession& session, EditorState& state)
    : view_(view), dialogs_(dialogs), files_(files), session_(session), state_(state) {}

// Values other than 1 and 2 are ignored, so the family and the output buffer stay as they were.
void DocumentController::SetFamily(int family) {
  if (family != kFamily1D && family != kFamily2D) return;
  state_.family = family;
  session_.AllocOutputBuffer(family);
}

void DocumentController::ShowError(const std::string& text, BoxIcon icon) {
  dialogs_.Box(text, kTitle, BoxButtons::kOk, icon);
}

// A warning appears only when the store returns a non-empty note.
void DocumentController::TellOldCopy(const std::string& path, bool saved) {
  const std::string note = files_.OldCopyNote(path, saved);
  if (!note.empty()) ShowError(note, BoxIcon::kWarning);
}

// With no open script, the caption is the plain title. caption_marked_ records the mark, so
// MarkModified redraws the caption only on the first change.
void DocumentController::SetCaption(bool modified) {
  view_.SetCaption(open_ ? Caption(path_, modified) : std::string(kTitle));
  caption_marked_ = modified;
}

void DocumentController::MarkModified() {
  if (open_ && !caption_marked_ && view_.EditModified()) SetCaption(true);
}

// True means the caller may go on: the script was saved, or the user chose No. Cancel, a closed
// box or a failed save gives false.
bool DocumentController::AskSaveChanges() {
  switch (dialogs_.Box(kSaveChanges, kTitle, BoxButtons::kYesNoCancel, BoxIcon::kQuestion)) {
    case Answer::kYes:
      return SaveScript(false);
    case Answer::kNo:
      return true;
    default:
      return false;
  }
}

// The current script is closed first, with the save question. When ask_family is off, the family
// is kept and no name is asked, so the script stays unnamed until its first save. The template is
// marked modified so that a save writes it. The caret goes to offset 27.
bool DocumentController::NewScript() {
  view_.ClearErrorMarker();
  if (!CloseScript(true)) return false;
  std::string name;
  if (state_.ask_family) {
    const int family = dialogs_.AskFamily(state_.oem);
    if (family != kFamily1D && family != kFamily2D) return false;
    SetFamily(family);
    const auto chosen = dialogs_.SaveFileName("New 1", SaveFilters(family));
    if (!chosen) return false;
    name = *chosen;
  }
  view_.CreateEdit();
  view_.SetEditText(std::string(kScriptTemplate));
  view_.SetEditModified(true);
  view_.SetCaretOffset(kTemplateCaret);
  open_ = true;
  path_ = name;
  write_time_.reset();
  needs_parse_ = true;
  SetCaption(false);
  view_.EnableScriptCommands(true);
  // A script named in the dialog is written at once.
  if (!name.empty()) SaveScript(false);
  return true;
}

// A reload skips the save question; CheckReload has already asked the user. With no path given,
// the Open dialog supplies one, with filter 3 preselected.
bool DocumentController::OpenScript(const std::string& given, bool reload) {
  if (open_ && !reload && view_.EditModified() && !AskSaveChanges()) return false;
  std::string path = given;
  if (path.empty()) {
    const auto chosen = dialogs_.OpenFileName(OpenFilters(), 3);
    if (!chosen) return false;
    path = *chosen;
  }
  int error = 0;
  // Checked before the current script is closed, so a refused file changes nothing.
  const auto bytes = files_.Read(path, kMaxScriptFileSize - 1, error);
  if (!bytes && error == EFBIG) {
    ShowError("File is too large: " + path);
    return false;
  }
  if (!bytes) {
    ShowError("Can not open file(" + std::to_string(error) + "): " + path);
    return false;
  }
  // Reopening the path already open skips CloseScript, so there is no prompt and the output is
  // kept. The edit window is recreated only if it is gone.
  const bool same = open_ && path == path_;
  if (open_ && !same) CloseScript(false);
  // An extension of no family keeps the current family.
  const int family = FamilyOfExtension(path);
  if (family != kFamilyNone) SetFamily(family);
  if (!same || !view_.HasEdit()) view_.CreateEdit();
  open_ = true;
  path_ = path;
  view_.SetEditText(*bytes);
  // The file's time at load; CheckReload asks only about later writes.
  write_time_ = files_.LastWriteTime(path);
  SetCaption(false);
  view_.ClearErrorMarker();
  view_.EnableScriptCommands(true);
  needs_parse_ = true;
  TellOldCopy(path, false);
  return true;
}

// Returns true without writing when nothing changed and the level is 0. A level of 2 still forces
// a write so the V2 marker can be added. Saving clears state.saved for the whole call and restores
// it on every return. CheckReload skips its check while the flag is clear.
bool DocumentController::SaveScript(bool save_as) {
  if (!open_) return false;
  if (!save_as && !view_.EditModified() && state_.level == 0) return true;
  struct Saving {
    EditorState& s;
    explicit Saving(EditorState& st) : s(st) { s.saved = false; }
    ~Saving() { s.saved = true; }
  } saving(state_);

  std::string name = path_;
  if (name.empty() || save_as) {
    const auto chosen = dialogs_.SaveFileName(path_.empty() ? std::string("New 1") : path_, SaveFilters(state_.family));
    if (!chosen) return false;
    name = *chosen;
  }
  // The dialog's name is kept so the store can check whether the family extension points
  // elsewhere. For example, "a.txt" with family 2 is written as "a.ds2".
  const std::string chosen_name = name;
  name = WithFamilyExtension(name, state_.family);
  // Refused before anything touches the file.
  const std::string text = view_.EditText();
  // 0x20000 bytes or more is refused, matching the read limit of OpenScript.
  if (text.size() >= kMaxScriptFileSize) {
    ShowError(kOutOfMemory, BoxIcon::kWarning);
    return false;
  }
  // The dialog asked only about the name chosen there (or the script was
  // opened by it): another file the family's extension leads to is replaced
  // only when the user says so.
  const std::string question = files_.ReplaceQuestion(chosen_name, name);
  if (!question.empty() && dialogs_.Box(question, kTitle, BoxButtons::kYesNoDefaultNo, BoxIcon::kWarning) != Answer::kYes)
    return false;
  bool marker = false;
  const std::string bytes = SaveBytes(text, state_.level, marker);
  int error = 0;
  if (!files_.Replace(name, bytes, error)) {
    const std::string note = files_.FailureNote(name, error);
    ShowError("Can not open file: " + name + (note.empty() ? "" : "\r\n" + note));
    return false;
  }
  // Back to level 0 after the marker is written, so a later save of unchanged text returns early.
  if (marker) state_.level = 0;
  path_ = name;
  view_.SetEditModified(false);
  needs_parse_ = true;
  // Taken after this write, so CheckReload does not mistake the editor's own save for another
  // program's.
  write_time_ = files_.LastWriteTime(path_);
  SetCaption(false);
  TellOldCopy(path_, true);
  return true;
}

// Without ask, unsaved changes are dropped. The output pane is cleared together with the script.
bool DocumentController::CloseScript(bool ask) {
  if (!open_) return true;
  if (ask && view_.EditModified() && !AskSaveChanges()) return false;
  view_.DestroyEdit();
  open_ = false;
  path_.clear();
  write_time_.reset();
  needs_parse_ = false;
  SetCaption(false);
  view_.EnableScriptCommands(false);
  view_.ClearOutput();
  return true;
}

// Returns 0 without parsing when nothing changed since the last parse, and -1 when the save or the
// parse fails. The script is saved first, so the parsed text is what is on disk. needs_parse_
// stays set on -1, so the next call parses again.
int DocumentController::ParseScript() {
  view_.ClearErrorMarker();
  if (!open_) return 0;
  if (!view_.EditModified() && !needs_parse_) return 0;
  view_.ClearOutput();
  if (!SaveScript(false)) return -1;
  const int r = session_.Parse(view_.EditText(), view_.OutputSink());
  SetCaption(false);
  if (r == -1) return -1;
  needs_parse_ = false;
  return r;
}

// False only when nothing is open or ParseScript gave -1; an unchanged script still runs.
bool DocumentController::PrepareRun() {
  if (!open_) return false;
  return ParseScript() != -1;
}

// Nothing happens for an unnamed script, during a save, with no recorded time, or while this
// question is already open; asking_reload_ stops a second call from asking again.
void DocumentController::CheckReload() {
  if (!open_ || path_.empty() || !state_.saved || asking_reload_ || !write_time_) return;
  const auto now = files_.LastWriteTime(path_);
  // Only a strictly later write time counts.
  if (!now || *now <= *write_time_) return;
  asking_reload_ = true;
  const Answer a = dialogs_.Box(kReloadQuestion, kTitle, BoxButtons::kYesNo, BoxIcon::kQuestion);
  asking_reload_ = false;
  if (a == Answer::kYes) {
    if (OpenScript(path_, true)) view_.ClearOutput();
  } else {
    // On No, the new time is kept, so the same change is not asked about again.
    write_time_ = now;
  }
}

// A dropped file goes through the save question like Open; the result is dropped.
void DocumentController::DropFile(const std::string& path) { OpenScript(path); }

}  // namespace kv::editor
