// Ferroquill Premium: the buttons, the programs it starts from its own folder
// with the argument vector {path} in its current folder, and a program that
// is missing.
#include <QToolButton>
#include <QThread>
#include <unistd.h>

#include "launcher_window.h"
#include "platform/clock.h"
#include "test_main.h"
#include "tools_test_support.h"

using kv::tools::test::ReadFile;

class Launcher : public QObject {
  Q_OBJECT
 private slots:
  void buttons() {
    kv::launcher::LauncherWindow w(QStringLiteral("/nowhere"));
    QCOMPARE(w.size(), QSize(826, 335));
    QCOMPARE(w.windowTitle(), QStringLiteral("Ferroquill Premium"));
    const std::tuple<int, const char*, int> buttons[] = {
        {111, "Editor", 20}, {112, "Packager", 220}, {113, "Downloader", 420}, {110, "About", 620}};
    for (const auto& [id, name, x] : buttons) {
      QToolButton* b = w.button(id);
      QVERIFY(b);
      QCOMPARE(b->geometry(), QRect(x, 100, 180, 180));
      QCOMPARE(b->text(), QString::fromLatin1(name));
      QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
      QCOMPARE(b->icon().pixmap(128).size(), QSize(128, 128));
    }
    // The pictures drawn at build time, at the sizes the window paints them.
    const std::pair<int, QSize> pictures[] = {
        {107, {32, 32}}, {114, {48, 48}}, {136, {551, 41}}, {138, {88, 59}}};
    for (const auto& [id, size] : pictures)
      QCOMPARE(QPixmap(QStringLiteral(":/launcher/%1.png").arg(id)).size(), size);
    QCOMPARE(w.programs().editor, std::string("/nowhere/Editor"));
    QCOMPARE(w.programs().downloader, std::string("/nowhere/Downloader"));
    // The banner is drawn centred (plus 15) at y 35, with its alpha: the
    // window's face shows through its transparent ends.
    w.show();
    const QImage shot = w.grab().toImage();
    const QColor face = w.palette().window().color();
    const int banner_x = (826 - 551) / 2 + 15;
    QCOMPARE(QColor(shot.pixel(banner_x + 275, 35 + 1)).rgb(), face.rgb());
    QVERIFY(QColor(shot.pixel(banner_x + 275, 35 + 6)).rgb() != face.rgb());
    // About.
    QString modal;
    kv::launcher::LauncherWindow about(QStringLiteral("/nowhere"), {nullptr, [&](QDialog& d) {
                                                                       modal = d.objectName();
                                                                       return 1;
                                                                     }});
    about.Command(kv::launcher::kCmdAbout);
    QCOMPARE(modal, QStringLiteral("103"));
  }

  void startsProgramsFromItsFolder() {
    QTemporaryDir own, elsewhere, records;
    // The launcher's folder holds an Editor, but no Packager.
    QVERIFY(QFile::link(QStringLiteral(KV_STUB_PROGRAM), own.filePath("Editor")));
    const QString record = records.filePath("argv.txt");
    qputenv("KV_STUB_RECORD", record.toUtf8());
    char before[4096];
    QVERIFY(::getcwd(before, sizeof before));
    QVERIFY(::chdir(elsewhere.path().toUtf8().constData()) == 0);
    std::vector<QString> errors;
    kv::launcher::LauncherWindow w(own.path(), {[&](const QString& e) { errors.push_back(e); }, nullptr});
    w.button(111)->click();
    w.button(111)->click();
    // Both children write their line; wait for them on the project clock.
    const auto lines = [&] {
      const std::string r = ReadFile(record);
      return std::count(r.begin(), r.end(), '\n');
    };
    for (int i = 0; i < 500 && lines() < 2; ++i) kv::clock::sleep(10);
    w.button(112)->click();
    QVERIFY(::chdir(before) == 0);
    qunsetenv("KV_STUB_RECORD");
    const std::string line = (own.filePath("Editor") + "|" + elsewhere.path() + "\n").toStdString();
    QCOMPARE(ReadFile(record), "1|" + line + "1|" + line);
    QCOMPARE(errors, std::vector<QString>{QStringLiteral("Cann't open application.")});
  }
};

EDITOR_TEST_CLASS(Launcher)

#include "launcher_test.moc"
