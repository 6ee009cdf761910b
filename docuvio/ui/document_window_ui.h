// frmXGWD and frmFind on Qt Widgets. The viewer builds the document window
// and never shows it; while it is shown, its editor shows and edits the
// rich-text box's document, and its keys and clicks reach the undo engine as
// Windows key codes.
#pragma once
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QToolBar>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "docuvio/core/document_window.h"

namespace docuvio {

class FindDialog : public QDialog {
  Q_OBJECT

 public:
  FindDialog(DocumentWindow& window, QWidget* owner);
  QComboBox* find_box() const { return find_; }
  QComboBox* replace_box() const { return replace_; }
  QCheckBox* whole_word() const { return whole_word_; }
  QCheckBox* match_case() const { return match_case_; }
  QPushButton* button(const QString& text) const;
  // Cancel (also Esc and the close box): unloads the dialog.
  void cancel() { reject(); }

 protected:
  void reject() override;

 private:
  void take_boxes();
  void sync();
  DocumentWindow& window_;
  QComboBox* find_;
  QComboBox* replace_;
  QCheckBox* whole_word_;
  QCheckBox* match_case_;
  std::vector<QPushButton*> buttons_;
};

class DocumentWindowUi : public QWidget {
  Q_OBJECT

 public:
  DocumentWindowUi(DocumentWindow& window, QWidget* parent = nullptr);
  ~DocumentWindowUi() override;

  QTextEdit* editor() const { return editor_; }
  // Toolbar1's buttons by their commands' names: "Open", "Save", "Cut",
  // "Copy", "Paste", "Find", "Undo", "Redo", "Preview".
  QAction* tool(const QString& name) const;
  QPushButton* command_button(const QString& text) const;
  FindDialog* find_dialog() const { return find_; }
  // Button 10: the preview.
  std::function<void()> show_preview;

  // Unloads the window (with the find dialog).
  void close_window();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  // Binds the editor to the box's document, or gives it its own empty one.
  void show_box(bool on);
  bool showing_box() const;
  void sync_states();
  void sync_find();
  void from_editor();
  void to_editor();

  DocumentWindow& window_;
  QToolBar* toolbar_;
  std::vector<QAction*> tools_;
  QWidget* left_;   // PicLEFT
  QWidget* line_;   // Picture1, the black line under the tool bar
  QTextEdit* editor_;
  QTextDocument* empty_;  // what the editor shows while it shows no sheet
  std::vector<std::pair<QPushButton*, QAction*>> commands_;  // hidden button, its tool
  QPointer<FindDialog> find_;
  bool syncing_ = false;
};

// Windows shift state of Qt modifiers: 1 Shift, 2 Ctrl, 4 Alt.
int shift_state(Qt::KeyboardModifiers m);

}  // namespace docuvio
