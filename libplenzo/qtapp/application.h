// What every Qt program of the suite does the same way: it starts Qt only when
// a window system is there, shows the suite's face everywhere, and gives its
// file dialogs their filters in one form.
#pragma once
#include <QApplication>
#include <QString>
#include <memory>

namespace kv::qtapp {

// The program's application. First does what every program does at its start
// (platform/program_start.h), then checks that Qt can reach a window system
// (Qt aborts when it cannot; the probe finds XWayland on a Wayland session),
// then sets the suite's face. Without one it says on one line of standard
// error what `program` needs and answers null: the program ends with status 1.
std::unique_ptr<QApplication> start_application(int& argc, char** argv, const char* program);

// The suite's face (data/ART.md: Liberation Sans, CJK text in WenQuanYi Micro
// Hei) at the platform's size, for every widget of the application: menus,
// message boxes and Qt's file dialogs too.
void set_suite_face();

// A file-type filter as Qt's file dialogs read and show it: the label, then
// the patterns (split by ';' or blanks) once in brackets. A label that names
// its patterns already loses them: "Data Script(*.ds2)" with "*.ds2" reads
// "Data Script (*.ds2)", "Packet" with "*.scp" "Packet (*.scp)".
QString name_filter(const QString& label, const QString& patterns);

}  // namespace kv::qtapp
