// Runs the editor's QtTest classes under the offscreen platform, in an
// application started as the programs start theirs (the suite's face).
#include <QApplication>
#include <QSettings>
#include <QtTest/QtTest>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libplenzo/qtapp/application.h"
#include "own_runtime_folder.h"
#include "temp_dir.h"
#include "test_main.h"

namespace kv::editor::test {

std::map<std::string, std::function<QObject*()>>& registry() {
  static std::map<std::string, std::function<QObject*()>> r;
  return r;
}

bool RegisterTestClass(const char* name, std::function<QObject*()> make) {
  registry()[name] = std::move(make);
  return true;
}

}  // namespace kv::editor::test

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The file dialogs keep their state in the user's Qt settings, whose folder
  // Qt fixes at their first use in a process. Fixed here to a folder of this
  // run's own, the state is not written after the tests' home folders are
  // gone, where it would make them again.
  const kv::test::OwnRuntimeFolder runtime;
  const kv::test::TempDir settings_home("kv-qtsettings-");
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(settings_home.path().string()));
  QSettings(QSettings::UserScope, QStringLiteral("QtProject")).sync();
  auto app = kv::qtapp::start_application(argc, argv, "test_editor");
  if (!app) return 1;
  auto& reg = kv::editor::test::registry();
  std::vector<std::string> names;
  std::vector<char*> rest = {argv[0]};
  if (argc > 1 && reg.count(argv[1])) {
    names.push_back(argv[1]);
    rest.insert(rest.end(), argv + 2, argv + argc);
  } else {
    for (const auto& [name, make] : reg) names.push_back(name);
    rest.insert(rest.end(), argv + 1, argv + argc);
  }
  int failed = 0;
  for (const std::string& name : names) {
    std::unique_ptr<QObject> t(reg[name]());
    failed += QTest::qExec(t.get(), static_cast<int>(rest.size()), rest.data());
  }
  app.reset();
  QSettings(QSettings::UserScope, QStringLiteral("QtProject")).sync();
  return failed;
}
