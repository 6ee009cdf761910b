// Shared pieces of the editor tests: a scripted UiHost that answers the
// editor's questions and records them, a fake ScriptView for the document
// controller alone, temporary folders and file helpers.
#pragma once
#include <QAbstractButton>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest/QtTest>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor_core/document.h"
#include "editor_window/window_functions.h"
#include "scripted_answers.h"
#include "ui_host.h"

// QVERIFY and QCOMPARE for lambdas that return the dialog's result: a failure
// is recorded and the lambda returns 0.
#define DIALOG_VERIFY(cond)                                                                  \
  do {                                                                                       \
    if (!QTest::qVerify(static_cast<bool>(cond), #cond, "", __FILE__, __LINE__)) return 0; \
  } while (false)
#define DIALOG_COMPARE(actual, expected)                                                         \
  do {                                                                                           \
    if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__)) return 0; \
  } while (false)

namespace kv::editor::test {

struct BoxCall {
  std::string text, caption;
  BoxButtons buttons;
  BoxIcon icon;
};

class ScriptedHost : public UiHost, public ModalRecorder {
 public:
  std::vector<BoxCall> boxes;
  std::deque<Answer> answers;  // empty: Ok, No for Yes/No (either default), Cancel for Yes/No/Cancel
  std::deque<std::optional<std::string>> save_names, open_names;
  std::vector<std::string> proposed;
  std::vector<std::vector<FileFilter>> save_filters, open_filters;
  std::vector<int> open_selected;
  std::deque<int> families;  // empty: the real family dialog through RunModal
  std::vector<bool> family_oem;

  Answer Box(const std::string& text, const std::string& caption, BoxButtons buttons, BoxIcon icon) override {
    boxes.push_back({text, caption, buttons, icon});
    if (auto a = take_answer(answers)) return *a;
    if (buttons == BoxButtons::kOk) return Answer::kOk;
    return buttons == BoxButtons::kYesNoCancel ? Answer::kCancel : Answer::kNo;
  }
  std::optional<std::string> SaveFileName(const std::string& p, const std::vector<FileFilter>& filters) override {
    proposed.push_back(p);
    save_filters.push_back(filters);
    return take_answer(save_names).value_or(std::nullopt);
  }
  std::optional<std::string> OpenFileName(const std::vector<FileFilter>& filters, int selected) override {
    open_filters.push_back(filters);
    open_selected.push_back(selected);
    return take_answer(open_names).value_or(std::nullopt);
  }
  int AskFamily(bool oem) override {
    family_oem.push_back(oem);
    if (auto f = take_answer(families)) return *f;
    return UiHost::AskFamily(oem);
  }
  int RunModal(QDialog& d) override { return run_recorded(d); }
  // Every question asked so far, and no file chooser: nothing at all was asked.
  size_t asked() const { return boxes.size() + proposed.size() + open_filters.size() + family_oem.size() + modals.size(); }
};

// The document controller's view without a window.
class FakeView : public ScriptView {
 public:
  bool has_edit = false;
  std::string text;
  bool modified = false;
  size_t caret = 0;
  std::string caption = "Editor";
  bool commands = false;
  int marker_clears = 0;
  std::string output;

  bool HasEdit() const override { return has_edit; }
  void CreateEdit() override {
    has_edit = true;
    text.clear();
    modified = false;
  }
  void DestroyEdit() override {
    has_edit = false;
    text.clear();
  }
  void SetEditText(const std::string& bytes) override {
    // A NUL ends the text, as in the edit.
    text = bytes.substr(0, bytes.find('\0'));
    modified = false;
    caret = 0;
  }
  std::string EditText() const override { return text; }
  bool EditModified() const override { return modified; }
  void SetEditModified(bool m) override { modified = m; }
  void SetCaretOffset(size_t offset) override { caret = offset; }
  void SetCaption(const std::string& c) override { caption = c; }
  void EnableScriptCommands(bool enabled) override { commands = enabled; }
  void ClearErrorMarker() override { ++marker_clears; }
  void ClearOutput() override { output.clear(); }
  kv::script::ScriptSink* OutputSink() override { return &sink_; }

 private:
  struct Sink : kv::script::ScriptSink {
    explicit Sink(std::string& o) : out(o) {}
    void Append(const char* d, size_t n) override { out.append(d, n); }
    std::string& out;
  } sink_{output};
};

inline void WriteFile(const QString& path, const std::string& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

// A new script's text.
inline const std::string kTemplate = "'Description:\r\n\r\nSub Main\r\n\r\nEnd Sub\r\n";

// A folder with the cfg.ini the editor needs ("" writes none).
inline void WriteCompany(const QTemporaryDir& dir, const std::string& company_line = "Company=ZEVO") {
  WriteFile(dir.filePath("cfg.ini"), "[Global]\r\n" + company_line + "\r\n");
}

inline std::string Std(const QString& s) { return s.toStdString(); }

}  // namespace kv::editor::test

#include "main_window.h"
#include "my_text_edit.h"

namespace kv::editor::test {

// An editor window over a temporary folder, started, its client area 800 x 600.
struct WindowBench {
  QTemporaryDir dir;
  ScriptedHost host;
  std::unique_ptr<EditorWindow> w;

  explicit WindowBench(CommandLine command_line = {}, const std::string& company = "Company=ZEVO") {
    WriteCompany(dir, company);
    w = std::make_unique<EditorWindow>(dir.path(), command_line, host);
  }
  bool start() {
    if (!w->Start()) return false;
    QWidget* c = w->client();
    w->resize(w->width() + 800 - c->width(), w->height() + 600 - c->height());
    QCoreApplication::processEvents();
    return c->size() == QSize(800, 600);
  }
  std::string path(const char* name) const { return Std(dir.filePath(name)); }
  void put(const char* name, const std::string& bytes) { WriteFile(dir.filePath(name), bytes); }
  std::string get(const char* name) const { return ReadFile(dir.filePath(name)); }
  bool open(const char* name, const std::string& bytes) {
    put(name, bytes);
    const bool ok = w->document().OpenScript(path(name));
    QCoreApplication::processEvents();
    return ok;
  }
  MyTextEdit* edit() const { return w->script_edit(); }
  template <typename T>
  T* find(const char* id) const {
    return w->findChild<T*>(QString::fromLatin1(id));
  }
};

// The ANSI text of an edit box.
inline std::string Text(const QPlainTextEdit* e) { return kv::window::EditText(e); }

// A dialog's button or edit box by its id.
inline void click(QDialog& d, const char* id) {
  auto* b = d.findChild<QAbstractButton*>(QString::fromLatin1(id));
  QVERIFY2(b, id);
  b->click();
}
inline QPlainTextEdit* box(QDialog& d, const char* id) { return d.findChild<QPlainTextEdit*>(QString::fromLatin1(id)); }

}  // namespace kv::editor::test
