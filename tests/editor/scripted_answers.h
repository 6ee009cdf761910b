// What the scripted hosts of the editor and tool tests share: answers taken
// from queues, dialogs run "modally" under the test's control, and files read
// back.
#pragma once
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv::editor::test {

// The next queued answer; nullopt when the test queued none.
template <class T>
std::optional<T> take_answer(std::deque<T>& queue) {
  if (queue.empty()) return std::nullopt;
  std::optional<T> a(std::move(queue.front()));
  queue.pop_front();
  return a;
}

// Records the dialogs a host runs "modally" and lets the test act on them.
struct ModalRecorder {
  std::vector<QString> modals;  // object names of the dialogs run
  // Acts on a dialog run "modally"; it is shown (not modal) first. Returns its result.
  std::function<int(QDialog&)> on_modal;

  int run_recorded(QDialog& d) {
    modals.push_back(d.objectName());
    d.show();
    QCoreApplication::processEvents();
    const int r = on_modal ? on_modal(d) : QDialog::Rejected;
    if (d.isVisible()) d.done(r);
    return d.result();
  }
};

// A home folder of its own with its documents folder, and a current folder
// standing for the install folder (a program in it), all put back afterwards.
struct UserFolders {
  QTemporaryDir home, install;
  const QByteArray old_home = qgetenv("HOME"), old_config = qgetenv("XDG_CONFIG_HOME");
  const QString old_current = QDir::currentPath();
  UserFolders() {
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    QFile program(install.filePath(QStringLiteral("Editor")));
    if (program.open(QIODevice::WriteOnly)) program.write("program");
    QDir::setCurrent(install.path());
  }
  ~UserFolders() {
    QDir::setCurrent(old_current);
    qputenv("HOME", old_home);
    qputenv("XDG_CONFIG_HOME", old_config);
  }
  QString documents() const { return home.filePath(QStringLiteral("Documents")); }
};

// A file's bytes, or "<missing>" when it cannot be read.
inline std::string ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  const QByteArray b = f.readAll();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace kv::editor::test
