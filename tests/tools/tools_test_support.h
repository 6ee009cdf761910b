// Shared pieces of the script tools' tests: a scripted packager host, file
// helpers and the folder the programs are built into.
#pragma once
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QtTest>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "packager_host.h"
#include "scripted_answers.h"

namespace kv::tools::test {

using editor::test::ReadFile;
using editor::test::take_answer;

// Where Editor, Packager, Downloader, encrypt and the libraries are built.
inline QString ToolsFolder() { return QStringLiteral(KV_TOOLS_DIR); }

inline bool WriteFile(const QString& path, const std::string& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

struct BoxCall {
  std::string text;
  packager::Icon icon;
};

// Answers the packager's questions from queues and records everything.
class ScriptedPackagerHost : public packager::PackagerUiHost, public editor::test::ModalRecorder {
 public:
  std::vector<BoxCall> boxes;
  std::vector<std::string> questions;
  std::deque<bool> ok_cancel;                   // empty: OK
  std::deque<bool> yes_no;                      // empty: No
  std::deque<packager::Answer> yes_no_cancel;  // empty: Cancel
  std::deque<std::vector<std::string>> open;    // empty: Cancel
  std::deque<std::optional<std::string>> save;  // empty: Cancel
  std::vector<packager::FileFilter> open_filters;
  std::vector<bool> open_multiple;
  std::deque<int> platforms;  // empty: the real dialog through RunModal

  void Box(const std::string& text, packager::Icon icon) override { boxes.push_back({text, icon}); }
  bool AskOkCancel(const std::string& text) override {
    questions.push_back(text);
    return take_answer(ok_cancel).value_or(true);
  }
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    return take_answer(yes_no).value_or(false);
  }
  packager::Answer AskYesNoCancel(const std::string& text) override {
    questions.push_back(text);
    return take_answer(yes_no_cancel).value_or(packager::Answer::kCancel);
  }
  std::vector<std::string> OpenFiles(const packager::FileFilter& filter, bool multiple) override {
    open_filters.push_back(filter);
    open_multiple.push_back(multiple);
    return take_answer(open).value_or(std::vector<std::string>{});
  }
  std::optional<std::string> SaveFile(const packager::FileFilter&) override {
    return take_answer(save).value_or(std::nullopt);
  }
  int AskPlatform(bool oem) override {
    if (auto p = take_answer(platforms)) return *p;
    return PackagerUiHost::AskPlatform(oem);
  }
  int RunModal(QDialog& d) override { return run_recorded(d); }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes) t.push_back(b.text);
    return t;
  }
};

}  // namespace kv::tools::test
