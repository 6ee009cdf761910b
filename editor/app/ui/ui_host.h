// The window side of DialogHost: message boxes, file choosers and the family
// question as Qt dialogs, and the one place where a modal dialog runs (tests
// replace it to drive dialogs without a nested event loop).
#pragma once
#include <QPointer>
#include <QWidget>

#include "editor_core/dialogs.h"

class QDialog;

namespace kv::editor {

class UiHost : public DialogHost {
 public:
  // Runs a dialog modally and returns its result code.
  virtual int RunModal(QDialog& dialog) = 0;
  // The window dialogs are centred over and owned by.
  void SetParentWindow(QWidget* parent) { parent_ = parent; }
  QWidget* ParentWindow() const { return parent_.data(); }

  int AskFamily(bool oem) override;

 private:
  QPointer<QWidget> parent_;
};

class QtUiHost : public UiHost {
 public:
  Answer Box(const std::string& text, const std::string& caption, BoxButtons buttons, BoxIcon icon) override;
  std::optional<std::string> SaveFileName(const std::string& proposed, const std::vector<FileFilter>& filters) override;
  std::optional<std::string> OpenFileName(const std::vector<FileFilter>& filters, int selected) override;
  int RunModal(QDialog& dialog) override;
};

}  // namespace kv::editor
