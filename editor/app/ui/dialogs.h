// The simulation dialogs: Run Script (135), Hex View (136), Symbology
// Selection (132), Input Source (134) and the scanner-family question
// (1105 / 1108). Control object names are their ids.
#pragma once
#include <QComboBox>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor_core/live_input.h"
#include "editor_core/settings.h"
#include "editor_core/simulation.h"

class QButtonGroup;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kv::editor {

class UiHost;

// What the dialogs share with the main window.
struct EditorContext {
  ScriptSession& session;
  EditorSettings& settings;
  EditorState& state;
  LiveInput& live;
  UiHost& host;
  QString folder;  // where config.ini is saved
};

// A dialog that centres itself over its parent when it opens.
class CentredDialog : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;

 protected:
  void showEvent(QShowEvent* e) override;
};

class RunScriptDialog : public CentredDialog {
  Q_OBJECT
 public:
  RunScriptDialog(QWidget* parent, EditorContext& ctx);
  ~RunScriptDialog() override;
  // The opening steps: lengths reset, the Code ID label, and the live input
  // when enabled. False when the port could not be opened or registered
  // (the message was shown; the dialog does not open).
  bool Start();

  // The buttons.
  void RunScriptButton();
  void ViewHexData();
  void ChooseCodeId();
  // LoadInputFile: 0, or -1 when nothing was loaded.
  int OpenBinaryFile();

  QPlainTextEdit* input_box() const { return input_; }
  QPlainTextEdit* output_box() const { return output_; }
  QPlainTextEdit* debug_box() const { return debug_; }

 protected:
  void reject() override;

 private:
  // The edited Barcode Input text becomes the input (at most 0x3FFF bytes).
  void TakeTypedInput();
  void RunAndShow();
  void OnLiveData(std::vector<uint8_t> bytes);

  EditorContext& ctx_;
  QPlainTextEdit* input_;
  QPlainTextEdit* output_;
  QPlainTextEdit* debug_;
  QPushButton* code_id_;
};

class HexViewDialog : public CentredDialog {
  Q_OBJECT
 public:
  HexViewDialog(QWidget* parent, const ScriptSession& session);
  QPlainTextEdit* input_box() const { return input_; }
  QPlainTextEdit* output_box() const { return output_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  const ScriptSession& session_;
  QPlainTextEdit* input_;
  QPlainTextEdit* output_;
  bool filled_ = false;
};

class SymbologyDialog : public CentredDialog {
  Q_OBJECT
 public:
  SymbologyDialog(QWidget* parent, EditorContext& ctx);
  // Save (1015): the chosen label when it was stored, else nothing.
  void Save();
  const std::optional<std::string>& label() const { return label_; }
  void Select(int32_t control);

 private:
  EditorContext& ctx_;
  QButtonGroup* group_;
  int32_t selected_;
  std::optional<std::string> label_;
};

// The port list refills itself when its drop-down opens.
class PortComboBox : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  void showPopup() override;
 signals:
  void aboutToShowPopup();
};

class InputSourceDialog : public CentredDialog {
  Q_OBJECT
 public:
  InputSourceDialog(QWidget* parent, EditorContext& ctx);
  void RefillPorts();
  // A click on the COM check box (its new state already set).
  void ComClicked();
  void Ok();

 private:
  void FollowCheckBox();
  EditorContext& ctx_;
  QCheckBox* com_;
  PortComboBox* ports_;
  QComboBox* bauds_;
};

class ScannerFamilyDialog : public CentredDialog {
  Q_OBJECT
 public:
  ScannerFamilyDialog(QWidget* parent, bool oem);
  // 1 ("1D Scanners" checked), 2, or 0 when cancelled.
  int Choice() const { return choice_; }

 protected:
  void done(int r) override;

 private:
  int choice_ = 0;
  QRadioButton* one_d_;
};

// The editor font on an edit box.
void UseEditorFont(QPlainTextEdit* edit);

}  // namespace kv::editor
