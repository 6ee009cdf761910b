// Ferroquill Premium's window: 826 x 335, four 180 x 180 picture buttons
// (Editor 111, Packager 112, Downloader 113, About 110) and two pictures
// painted with their alpha channel. Child object names are the control ids.
#pragma once
#include <QPixmap>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <string>

#include "launcher_core/launcher.h"

class QDialog;

namespace kv::launcher {

enum Command : int { kCmdAbout = 110, kCmdEditor = 111, kCmdPackager = 112, kCmdDownloader = 113 };

class LauncherWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 826, kHeight = 335;
  // Message boxes and modal dialogs go through these (tests replace them).
  struct Ui {
    std::function<void(const QString& text)> error;
    std::function<int(QDialog&)> run_modal;
  };
  // `folder` holds the programs.
  LauncherWindow(const QString& folder, Ui ui = {});
  void Command(int id);
  QToolButton* button(int id) const;
  const ProgramPaths& programs() const { return programs_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  Ui ui_;
  ProgramPaths programs_;
  QPixmap banner_, logo_;
};

}  // namespace kv::launcher
