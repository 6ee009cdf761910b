// The window side of the packager's questions: message boxes, file dialogs,
// the platform dialog (138, or 141 for the OEM variant), and the one place
// where a modal dialog runs (tests replace it).
#pragma once
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "packager_core/packager.h"

class QRadioButton;

namespace kv::packager {

// Dialog 138 / 141: "1D Scanners" (139) or "2D Scanners" (140), OK (1) and
// Cancel (2). OK ends it with 1 for 139 and 2 for 140; Cancel with 0.
class PlatformDialog : public QDialog {
  Q_OBJECT
 public:
  PlatformDialog(QWidget* parent, bool oem);

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;

 private:
  QRadioButton* one_d_;
};

class PackagerUiHost : public PackagerHost {
 public:
  virtual int RunModal(QDialog& dialog) = 0;
  // The platform dialog's result: 1 (1D), 2 (2D) or 0 (Cancel).
  virtual int AskPlatform(bool oem);
  void SetParentWindow(QWidget* parent) { parent_ = parent; }
  QWidget* ParentWindow() const { return parent_.data(); }

 private:
  QPointer<QWidget> parent_;
};

class QtPackagerHost : public PackagerUiHost {
 public:
  void Box(const std::string& text, Icon icon) override;
  bool AskOkCancel(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  Answer AskYesNoCancel(const std::string& text) override;
  std::vector<std::string> OpenFiles(const FileFilter& filter, bool multiple) override;
  std::optional<std::string> SaveFile(const FileFilter& filter) override;
  int RunModal(QDialog& dialog) override;
};

}  // namespace kv::packager
