// The downloader's window: 546 x 380, the script choices, the package path,
// the port list, the progress bar and the log over Downloader. The download
// thread reaches the controls only through calls queued to this window.
// Child object names are the control ids.
#pragma once
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "downloader_core/downloader.h"

class QDialog;

namespace kv::downloader {

enum Command : int {
  kCtlProgress = 110, kCtlPath = 111, kCtlPorts = 112, kCmdAbout = 113, kCmdBrowse = 114, kCmdDownload = 115,
  kCtlLog = 116, kCtlDataScript = 118, kCtlSecurityScript = 119,
};

// The COM port list: refreshed each time it opens.
class PortList : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  // RefreshPortList: the ports there are now, the remembered choice kept.
  void Refresh();
  void showPopup() override;
};

class DownloaderWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 546, kHeight = 380;
  // Boxes, the Open dialog and modal dialogs go through these (tests replace them).
  struct Ui {
    std::function<void(const QString& text)> error;
    std::function<std::optional<std::string>()> open_package;
    std::function<int(QDialog&)> run_modal;
  };
  // `folder` holds the scanner libraries; `oem` picks the wording.
  DownloaderWindow(const QString& folder, bool oem, Ui ui = {});
  ~DownloaderWindow() override;

  void Command(int id);
  // Browse with a chosen file.
  void BrowseTo(const std::string& path);
  Downloader& core() { return *core_; }
  const std::optional<Package>& package() const { return package_; }
  template <typename T>
  T* control(int id) const { return findChild<T*>(QString::number(id)); }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  class View;
  void SetBusy(bool busy);
  void ClearProgressAndLog();

  Ui ui_;
  std::unique_ptr<View> view_;
  std::unique_ptr<Downloader> core_;
  std::optional<Package> package_;
  QLineEdit* path_ = nullptr;
  QProgressBar* progress_ = nullptr;
  PortList* ports_ = nullptr;
  QPushButton* download_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  QComboBox* data_script_ = nullptr;
  QComboBox* security_script_ = nullptr;
};

}  // namespace kv::downloader
