// The suite's Qt application.
#include "libplenzo/qtapp/application.h"

#include <QFont>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <string>

#include "libplenzo/qtapp/display_probe.h"
#include "platform/program_start.h"

namespace kv::qtapp {

namespace {

// Splits on runs of ';' and whitespace and drops empty pieces, so "*.ds2; *.ssc" and "*.ds2 *.ssc"
// both give ["*.ds2", "*.ssc"]; name_filter then compares lists, not raw text.
QStringList patterns_of(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
  return text.split(separators, Qt::SkipEmptyParts);
}

}  // namespace

std::unique_ptr<QApplication> start_application(int& argc, char** argv, const char* program) {
  kv::program_start::ignore_file_size_signal();
  // The probe's X connection stays open until Qt has its own.
  DisplayProbe probe;
  std::string why;
  if (!probe.open(why)) {
    std::fprintf(stderr, "%s: no window system (%s): it needs an X display, or XWayland on a Wayland session\n",
                 program, why.c_str());
    return nullptr;
  }
  // The probe was declared first, so it is destroyed only after this QApplication exists and has
  // made its own connection.
  auto app = std::make_unique<QApplication>(argc, argv);
  set_suite_face();
  return app;
}

void set_suite_face() {
  QFont face = QApplication::font();
  face.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("WenQuanYi Micro Hei")});
  QApplication::setFont(face);
}

QString name_filter(const QString& label, const QString& patterns) {
  const QStringList list = patterns_of(patterns);
  QString name = label.trimmed();
  // A label's trailing bracket is dropped only when its patterns equal `list` in the same order:
  // for "Data Script(*.ds2)" the '(' is at 11, mid(12, 5) is "*.ds2", and the name becomes "Data
  // Script"; otherwise the old bracket stays and a second one follows.
  if (name.endsWith(u')')) {
    const qsizetype open = name.lastIndexOf(u'(');
    if (open >= 0 && patterns_of(name.mid(open + 1, name.size() - open - 2)) == list) name = name.left(open).trimmed();
  }
  const QString bracket = u'(' + list.join(u' ') + u')';
  // An empty or blank label gives the bracket alone.
  return name.isEmpty() ? bracket : name + u' ' + bracket;
}

}  // namespace kv::qtapp
