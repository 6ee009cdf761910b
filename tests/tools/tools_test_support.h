// Shared pieces of the script tools' tests: a scripted packager host, file
// helpers and the folder the programs are built into.
#pragma once
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QtTest>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "packager_host.h"

namespace kv::tools::test {

// Where Editor, Packager, Downloader, encrypt and the libraries are built.
inline QString ToolsFolder() { return QStringLiteral(KV_TOOLS_DIR); }

inline std::string ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  const QByteArray b = f.readAll();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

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
class ScriptedPackagerHost : public packager::PackagerUiHost {
 public:
  std::vector<BoxCall> boxes;
  std::vector<std::string> questions;
  std::deque<bool> ok_cancel;                   // empty: OK
  std::deque<packager::Answer> yes_no_cancel;  // empty: Cancel
  std::deque<std::vector<std::string>> open;    // empty: Cancel
  std::deque<std::optional<std::string>> save;  // empty: Cancel
  std::vector<packager::FileFilter> open_filters;
  std::vector<bool> open_multiple;
  std::deque<int> platforms;  // empty: the real dialog through RunModal
  std::vector<QString> modals;
  std::function<int(QDialog&)> on_modal;

  void Box(const std::string& text, packager::Icon icon) override { boxes.push_back({text, icon}); }
  bool AskOkCancel(const std::string& text) override {
    questions.push_back(text);
    if (ok_cancel.empty()) return true;
    const bool a = ok_cancel.front();
    ok_cancel.pop_front();
    return a;
  }
  packager::Answer AskYesNoCancel(const std::string& text) override {
    questions.push_back(text);
    if (yes_no_cancel.empty()) return packager::Answer::kCancel;
    const auto a = yes_no_cancel.front();
    yes_no_cancel.pop_front();
    return a;
  }
  std::vector<std::string> OpenFiles(const packager::FileFilter& filter, bool multiple) override {
    open_filters.push_back(filter);
    open_multiple.push_back(multiple);
    if (open.empty()) return {};
    auto f = open.front();
    open.pop_front();
    return f;
  }
  std::optional<std::string> SaveFile(const packager::FileFilter&) override {
    if (save.empty()) return std::nullopt;
    auto s = save.front();
    save.pop_front();
    return s;
  }
  int AskPlatform(bool oem) override {
    if (platforms.empty()) return PackagerUiHost::AskPlatform(oem);
    const int p = platforms.front();
    platforms.pop_front();
    return p;
  }
  int RunModal(QDialog& d) override {
    modals.push_back(d.objectName());
    d.show();
    QCoreApplication::processEvents();
    const int r = on_modal ? on_modal(d) : QDialog::Rejected;
    if (d.isVisible()) d.done(r);
    return d.result();
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes) t.push_back(b.text);
    return t;
  }
};

}  // namespace kv::tools::test
