// The start every Qt program of the suite shares: without a window system
// each program says in one line what it needs and ends with status 1 (Qt
// alone aborts); with one, every kind of widget shows the suite's face; a
// save past the file-size limit fails without ending the program; and
// file-type filters show their patterns once.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "file_text.h"
#include "libplenzo/qtapp/application.h"
#include "libplenzo/qtapp/dialogs.h"
#include "other_user.h"
#include "own_runtime_folder.h"
#include "platform/replace_file.h"
#include "replace_checks.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using plenzo::test::ChildProcess;

TEST(QtStart, WithoutAWindowSystemEveryProgramSaysWhatItNeedsAndEndsWithOne) {
  // A Wayland server that listens, to make a session with no XWayland: an X
  // server of the user's that is not XWayland (a test's Xvfb) is not taken.
  const fs::path run = fs::temp_directory_path() / ("kv-wayland-" + std::to_string(getpid()));
  fs::create_directories(run);
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string socket_path = (run / "wayland-kv").string();
  ASSERT_LT(socket_path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, socket_path.data(), socket_path.size());
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(server, 8), 0);
  // No X display, none reachable, a Wayland session whose server is gone or
  // that has no XWayland, and Qt's Wayland plugin asked for without a server.
  const std::map<std::string, std::string> environments[] = {
      {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"WAYLAND_DISPLAY", ""}},
      {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"WAYLAND_DISPLAY", socket_path}},
      {{"DISPLAY", ":64999"}, {"QT_QPA_PLATFORM", ""}, {"WAYLAND_DISPLAY", ""}},
      {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"WAYLAND_DISPLAY", "kv-no-such-wayland"}},
      {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "kv-no-such-wayland"}},
  };
  const std::pair<const char*, const char*> programs[] = {
      {"plenzo", "plenzo"},         {"DovoverAviduvor/Docuvio", "Docuvio"},
      {"Ferroquill/Editor", "Editor"}, {"Ferroquill/Packager", "Packager"},
      {"Ferroquill/Downloader", "Downloader"}, {"Ferroquill/FerroquillPremium", "FerroquillPremium"},
  };
  for (const auto& [path, name] : programs) {
    const std::string program = std::string(KV_BIN_DIR) + "/" + path;
    ASSERT_TRUE(fs::exists(program)) << program;
    for (const auto& env : environments) {
      const std::string what = std::string(name) + " with " + env.at("DISPLAY") + "/" + env.at("QT_QPA_PLATFORM") +
                               "/" + env.at("WAYLAND_DISPLAY");
      ChildProcess p({program}, env, true);
      ASSERT_TRUE(p.started()) << what;
      const std::optional<std::string> line = p.read_line();
      ASSERT_TRUE(line.has_value()) << what;
      EXPECT_EQ(line->rfind(std::string(name) + ": no window system (", 0), 0u) << what << ": " << *line;
      EXPECT_NE(line->find("needs an X display, or XWayland on a Wayland session"), std::string::npos) << *line;
      EXPECT_EQ(p.read_line(), std::nullopt) << "one line: " << what;
      EXPECT_EQ(p.wait(), 1) << what;
    }
  }
  ::close(server);
  fs::remove_all(run);
}

std::string family(const QFont& font) { return QFontInfo(font).family().toStdString(); }

// The application this program's main made through the programs' start
// routine: menus, message boxes, Qt's own file dialog and tool tips show the
// suite's face, and CJK text falls back to its CJK face.
TEST(SuiteFace, EveryKindOfWidgetShowsIt) {
  ASSERT_NE(qApp, nullptr);
  EXPECT_EQ(QApplication::font().families().value(0).toStdString(), "Liberation Sans");
  QWidget window;
  auto* bar = new QMenuBar(&window);
  QMenu* menu = bar->addMenu(QStringLiteral("&File"));
  auto* button = new QPushButton(QStringLiteral("OK"), &window);
  auto* label = new QLabel(QStringLiteral("Data Script:"), &window);
  auto* combo = new QComboBox(&window);
  auto* group = new QGroupBox(QStringLiteral(" Data Script "), &window);
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Editor"), QStringLiteral("Can not open file"));
  QFileDialog files(&window, QStringLiteral("Open"));
  files.setOption(QFileDialog::DontUseNativeDialog);
  auto* file_name = files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(file_name, nullptr);
  const std::pair<const char*, QWidget*> widgets[] = {
      {"menu bar", bar},  {"menu", menu},       {"button", button},       {"label", label}, {"combo box", combo},
      {"group box", group}, {"message box", &box}, {"file dialog", &files}, {"file name", file_name},
  };
  for (const auto& [what, widget] : widgets) EXPECT_EQ(family(widget->font()), "Liberation Sans") << what;
  EXPECT_EQ(family(QToolTip::font()), "Liberation Sans");

  QTextLayout layout(QString::fromUtf8("相關文檔"), QApplication::font());
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  ASSERT_FALSE(runs.isEmpty());
  for (const QGlyphRun& run : runs) EXPECT_EQ(run.rawFont().familyName().toStdString(), "WenQuanYi Micro Hei");
}

// A save past the file-size limit (ulimit -f) in a process of this program,
// which started as every Qt program does, by a rename over the file and by a
// rewrite in place (its folder closed to the user): the write fails, the
// save says why (EFBIG, as the exit status), the process lives, the old file
// stays byte for byte and no work file is left.
TEST(QtStart, ASavePastTheFileSizeLimitFailsAndTheProgramLives) {
  constexpr rlim_t kLimit = 20480;
  std::string old, longer;
  for (int i = 0; i < 400; ++i) old += "KEY" + std::to_string(i) + "=" + std::string(20, 'o') + "\r\n";
  while (longer.size() < 2 * kLimit) longer += "BPS=115200\r\n";
  ASSERT_LT(old.size(), kLimit);
  kv::test::TempDir scratch{"kv-limit-"};
  ::chmod(scratch.path().c_str(), 0755);
  // The saver has no root rights: a folder closed to it is closed.
  const uid_t user = kv::test::can_switch_user() ? kv::test::kPlainUid : ::geteuid();
  // Its data folder, where the rewrite in place keeps its old copy.
  const fs::path data_home = scratch.path() / "data";
  fs::create_directory(data_home);
  ASSERT_EQ(::chown(data_home.c_str(), user, user), 0);
  const std::pair<const char*, mode_t> folders[] = {{"renamed over", 0755}, {"rewritten in place", 0555}};
  for (const auto& [what, mode] : folders) {
    SCOPED_TRACE(what);
    const fs::path folder = scratch.path() / (mode == 0755 ? "open" : "closed");
    fs::create_directory(folder);
    const fs::path ini = folder / "comm.ini";
    kv::test::write_text(ini, old);
    for (const fs::path& p : {folder, ini}) ASSERT_EQ(::chown(p.c_str(), user, user), 0);
    ::chmod(folder.c_str(), mode);
    kv::test::OtherUser saver(user, [&](const kv::test::OtherUser::Child&) {
      ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
      rlimit limit{};
      ::getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = kLimit;
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 125;
      int error = 0;
      return kv::replace_file::replace(ini.string(), longer, &error) ? 0 : error;
    });
    EXPECT_EQ(saver.wait(), EFBIG) << "128 + " << SIGXFSZ << ": ended by the limit's signal";
    EXPECT_TRUE(kv::test::read_text(ini) == old);
    ::chmod(folder.c_str(), 0755);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"comm.ini"});
  }
}

TEST(NameFilter, LabelsShowTheirPatternsOnce) {
  struct Case {
    const char* label;
    const char* patterns;
    const char* shown;
  };
  const Case cases[] = {
      {"Data Script(*.ds2)", "*.ds2", "Data Script (*.ds2)"},
      {"All(*.ds1;*.ds2;*.ssc)", "*.ds1;*.ds2;*.ssc", "All (*.ds1 *.ds2 *.ssc)"},
      {"Script(*.ds1; *.ds2)", "*.ds1;*.ds2", "Script (*.ds1 *.ds2)"},
      {"All(*.*)", "*.*", "All (*.*)"},
      {"Packet", "*.scp", "Packet (*.scp)"},
      {"RTF Files", "*.RTF", "RTF Files (*.RTF)"},
      {"RTF文檔(*.rtf)", "*.rtf", "RTF文檔 (*.rtf)"},
      // Brackets that are not the patterns stay part of the label.
      {"Input (raw)", "*.bin", "Input (raw) (*.bin)"},
      {"Script(*.ds1)", "*.ds1;*.ds2", "Script(*.ds1) (*.ds1 *.ds2)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::qtapp::name_filter(QString::fromUtf8(c.label), QString::fromUtf8(c.patterns)).toStdString(), c.shown)
        << c.label;
}

// A Save dialog gives back a name typed without any extension with that of
// the file type chosen (the first type, or one the user picks), keeps a name
// with an extension as typed, and asks before replacing a file under the
// completed name.
TEST(SaveDialog, ANameWithoutAnExtensionGetsTheChosenTypes) {
  const QStringList scripts = {QStringLiteral("Data Script (*.ds2)"), QStringLiteral("Security Script (*.ssc)")};
  const QStringList sheets = {QString::fromUtf8("RTF文檔 (*.rtf)")};
  struct Case {
    const char* typed;
    QStringList types;
    int chosen;  // how many types down the user moves the type box
    const char* saved;
  };
  const Case cases[] = {
      {"k1script", scripts, 0, "k1script.ds2"},
      {"New 1", scripts, 0, "New 1.ds2"},
      {"k1script", scripts, 1, "k1script.ssc"},
      {"k1script.ds2", scripts, 0, "k1script.ds2"},
      {"k1script.ssc", scripts, 0, "k1script.ssc"},
      {"sheet", sheets, 0, "sheet.rtf"},
      {"notes.txt", sheets, 0, "notes.txt"},
      {"out", {QStringLiteral("Package (*.scp)")}, 0, "out.scp"},
      {"any", {QStringLiteral("All (*.*)")}, 0, "any"},
  };
  kv::test::TempDir dir{"kv-save-"};
  const QString folder = QString::fromStdString(dir.path().string());
  // The dialog as a program sets it up, the name typed, the type box moved
  // with the keyboard, then Save; answers the dialog's result and its name.
  auto save = [&](const char* typed, const QStringList& types, int chosen) {
    QFileDialog dialog(nullptr, QStringLiteral("Save As"), folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(types);
    kv::qtapp::add_filter_extension(dialog);
    dialog.show();
    auto* type_box = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_TRUE(type_box && name);
    if (!type_box || !name) return std::pair<int, QString>{-1, QString()};
    for (int i = 0; i < chosen; ++i) {
      QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
      QApplication::sendEvent(type_box, &down);
    }
    name->setText(QString::fromUtf8(typed));
    static_cast<QDialog&>(dialog).accept();
    return std::pair<int, QString>{dialog.result(), dialog.selectedFiles().value(0)};
  };
  for (const Case& c : cases) {
    const auto [result, saved] = save(c.typed, c.types, c.chosen);
    EXPECT_EQ(result, QDialog::Accepted) << c.typed;
    EXPECT_EQ(saved.toStdString(), (dir.path() / c.saved).string()) << c.typed << " as type " << c.chosen;
  }

  // With k1script.ds2 there, "k1script" asks about k1script.ds2; No keeps the
  // dialog open.
  std::ofstream(dir.path() / "k1script.ds2") << "old";
  QString asked;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    asked = box->text();
    box->button(QMessageBox::No)->click();
  });
  EXPECT_NE(save("k1script", scripts, 0).first, QDialog::Accepted);
  EXPECT_NE(asked.indexOf(QStringLiteral("k1script.ds2")), -1) << asked.toStdString();

  struct Type {
    const char* filter;
    const char* extension;
  };
  for (const Type& t : {Type{"*.ds1;*.ds2", "ds1"}, Type{"Script (*.ds1 *.ds2)", "ds1"}, Type{"Input (raw) (*.bin)", "bin"},
                        Type{"*", ""}, Type{"All (*.*)", ""}, Type{"Some (*.x? *.tar.gz)", "tar.gz"}})
    EXPECT_EQ(kv::qtapp::filter_extension(QString::fromUtf8(t.filter)).toStdString(), t.extension) << t.filter;
}

// A style that puts its stock icons on dialog buttons, as the desktop
// themes of X sessions do (offscreen puts none).
class ButtonIconsStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    return hint == SH_DialogButtonBox_ButtonsHaveIcons ? 1 : QProxyStyle::styleHint(hint, option, widget, data);
  }
};

// A box of each kind shows the suite's own icon of that kind (drawn at build
// time, one per kind) in place of the style's stock one, plain buttons, and
// answers the button clicked.
TEST(MessageBox, EachKindShowsTheSuitesIcon) {
  using kv::qtapp::MessageKind;
  const QString style = QApplication::style()->name();
  QApplication::setStyle(new ButtonIconsStyle(QStyleFactory::create(style)));
  const MessageKind kinds[] = {MessageKind::kError, MessageKind::kWarning, MessageKind::kQuestion,
                               MessageKind::kInformation};
  std::vector<QImage> drawn;
  for (MessageKind kind : kinds) {
    const QImage icon = kv::qtapp::message_icon(kind).toImage();
    ASSERT_EQ(icon.size(), QSize(32, 32));
    for (const QImage& other : drawn) EXPECT_NE(icon, other);
    drawn.push_back(icon);
    QImage shown;
    QMessageBox::Icon stock = QMessageBox::Warning;
    int button_icons = -1;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      shown = box->iconPixmap().toImage();
      stock = box->icon();
      button_icons = 0;
      for (QAbstractButton* b : box->buttons()) button_icons += !b->icon().isNull();
      box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(kv::qtapp::message_box(nullptr, kind, QStringLiteral("Packager"), QStringLiteral("Pack is done."),
                                     QMessageBox::Yes | QMessageBox::No),
              QMessageBox::No);
    EXPECT_EQ(shown, icon);
    EXPECT_EQ(stock, QMessageBox::NoIcon);
    EXPECT_EQ(button_icons, 0);
  }
  EXPECT_TRUE(kv::qtapp::message_icon(MessageKind::kNone).isNull());
  QApplication::setStyle(style);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const kv::test::OwnRuntimeFolder runtime;
  auto app = kv::qtapp::start_application(argc, argv, "test_qtapp");
  if (!app) return 1;
  const int result = RUN_ALL_TESTS();
  app.reset();
  return result;
}
