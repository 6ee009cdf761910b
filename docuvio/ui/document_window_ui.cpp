// The document window and the find dialog.
#include "docuvio/ui/document_window_ui.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include "docuvio/core/text_document.h"
#include "docuvio/ui/tool_pictures.h"
#include "libplenzo/qtkeys/qt_keys.h"

namespace docuvio {

namespace {

// Converts by integer division, so any remainder under a whole pixel is dropped. The preview
// window's to_px rounds to the nearest pixel instead.
int to_px(int twips) { return twips / kTwipsPerPixel; }

}  // namespace

// Each modifier sets one bit and the bits are OR'd together. Shift+Ctrl gives 1|2 = 3, Ctrl+Alt
// gives 2|4 = 6, and no modifier gives 0. Meta and the keypad flag add nothing.
int shift_state(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// ---- frmFind ----

FindDialog::FindDialog(DocumentWindow& window, QWidget* owner) : QDialog(owner), window_(window) {
  setWindowTitle(text::kFindCaption);
  // Fixed single border, no minimize or maximize box, above other windows.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  // Modeless, so the document window and its editor keep taking input while the dialog is open.
  setModal(false);
  auto* grid = new QGridLayout(this);
  find_ = new QComboBox(this);
  replace_ = new QComboBox(this);
  // Both boxes are editable, so any typed text is taken, not only items in the list.
  for (QComboBox* c : {find_, replace_}) {
    c->setEditable(true);
    c->setMinimumWidth(220);
  }
  grid->addWidget(new QLabel(text::kFindLabel, this), 0, 0);
  grid->addWidget(find_, 0, 1);
  grid->addWidget(new QLabel(text::kReplaceLabel, this), 1, 0);
  grid->addWidget(replace_, 1, 1);
  whole_word_ = new QCheckBox(text::kWholeWord, this);
  match_case_ = new QCheckBox(text::kMatchCase, this);
  grid->addWidget(whole_word_, 2, 1);
  grid->addWidget(match_case_, 3, 1);
  int row = 0;
  // The order of this list fixes the indexes in buttons_ that the connections below rely on: 0
  // Find, 1 Replace, 2 Replace All, 3 Cancel. The buttons go down column 2, rows 0 to 3.
  for (const QString& t : {text::kFind, text::kReplace, text::kReplaceAll, text::kCancel}) {
    auto* b = new QPushButton(t, this);
    // With auto-default off, no button becomes the default when it takes focus, so Enter in a box
    // does not press one.
    b->setAutoDefault(false);
    grid->addWidget(b, row++, 2);
    buttons_.push_back(b);
  }
  // The dialog takes its layout's size and cannot be resized by the user.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  // Each command first copies the boxes into the window's FindState, so the window acts on what is
  // on screen at the moment of the click.
  connect(buttons_[0], &QPushButton::clicked, this, [this] {
    take_boxes();
    window_.find_click();
  });
  connect(buttons_[1], &QPushButton::clicked, this, [this] {
    take_boxes();
    window_.replace_click();
  });
  connect(buttons_[2], &QPushButton::clicked, this, [this] {
    take_boxes();
    window_.replace_all_click();
  });
  connect(buttons_[3], &QPushButton::clicked, this, &FindDialog::reject);
  // Replace's enabled state follows replace_enabled each time the window reports a find change.
  // The sync() call just below applies it once at construction.
  connect(&window_, &DocumentWindow::find_changed, this, &FindDialog::sync);
  sync();
}

// Finds a button by its exact caption; the first match wins, and an unknown caption gives null.
QPushButton* FindDialog::button(const QString& t) const {
  for (QPushButton* b : buttons_)
    if (b->text() == t) return b;
  return nullptr;
}

// Writes straight into the window's FindState through the reference. For an editable box,
// currentText is the typed text.
void FindDialog::take_boxes() {
  FindState& f = window_.find();
  f.find_text = find_->currentText();
  f.replace_text = replace_->currentText();
  f.whole_word = whole_word_->isChecked();
  f.match_case = match_case_->isChecked();
}

void FindDialog::sync() { buttons_[1]->setEnabled(window_.find().replace_enabled); }

// Unloads the find state first, then closes the dialog. deleteLater defers the deletion until
// control returns to the event loop, so the slot that called this can still return through the
// dialog. Once it is deleted, the window's QPointer reads null and sync_find can build a new
// dialog.
void FindDialog::reject() {
  window_.unload_find();
  QDialog::reject();
  deleteLater();
}

// ---- frmXGWD ----

DocumentWindowUi::DocumentWindowUi(DocumentWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
  setObjectName(QStringLiteral("frmXGWD"));
  setWindowTitle(text::kDocumentCaption);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);

  toolbar_ = new QToolBar(this);
  toolbar_->setIconSize(QSize(16, 16));
  // Toolbar1's buttons in their order, each action named by its command; a
  // separator stands where button 3 has none. The ones that can be disabled
  // carry their drawn disabled forms.
  struct Tool {
    const char* name;
    Picture picture;
    bool has_disabled;
    std::function<void()> command;
  };
  // The entry with a null name becomes a separator; every other entry becomes one action, in this
  // order.
  const Tool tools[] = {
      {"Open", kPictureOpen, false, [this] { window_.open(); }},
      {"Save", kPictureSave, false, [this] { window_.save(); }},
      {nullptr, {}, false, nullptr},
      {"Cut", kPictureCut, true, [this] { window_.cut(); }},
      {"Copy", kPictureCopy, true, [this] { window_.copy(); }},
      {"Paste", kPicturePaste, true, [this] { window_.paste(); }},
      {"Find", kPictureFind, false, [this] { window_.show_find(); }},
      {"Undo", kPictureUndo, true, [this] { window_.undo_click(); }},
      {"Redo", kPictureRedo, true, [this] { window_.redo_click(); }},
      {"Preview", kPicturePreview, false, [this] {
         // show_preview may be unset, and calling an empty std::function throws, so it is checked
         // first.
         if (show_preview) show_preview();
       }},
  };
  for (const Tool& t : tools) {
    if (!t.name) {
      toolbar_->addSeparator();
      continue;
    }
    // The action's object name copies its text, which is how tool() finds it later.
    QAction* a = toolbar_->addAction(tool_icon(t.picture, t.has_disabled), QString::fromLatin1(t.name));
    a->setObjectName(a->text());
    connect(a, &QAction::triggered, this, t.command);
    tools_.push_back(a);
  }

  left_ = new QWidget(this);
  left_->setObjectName(QStringLiteral("PicLEFT"));
  line_ = new QWidget(this);
  line_->setObjectName(QStringLiteral("Picture1"));
  line_->setAutoFillBackground(true);
  QPalette lp = line_->palette();
  lp.setColor(QPalette::Window, Qt::black);
  line_->setPalette(lp);

  editor_ = new QTextEdit(this);
  editor_->setObjectName(QStringLiteral("RichTextBox1"));
  // empty_ is a child of this widget. The editor starts on it, so the box's document is never laid
  // out by a hidden editor.
  empty_ = new QTextDocument(this);
  editor_->setDocument(empty_);
  editor_->setUndoRedoEnabled(false);  // the undo engine answers Ctrl+Z and Ctrl+Y
  // The page's text width, so the editor and the pages wrap alike.
  editor_->setLineWrapMode(QTextEdit::FixedPixelWidth);
  // The width is given in whole pixels, truncated by to_px.
  editor_->setLineWrapColumnOrWidth(to_px(11925 - 2 * 1440));
  editor_->installEventFilter(this);
  // A QTextEdit receives mouse presses in its viewport, so the filter goes there as well as on the
  // editor itself.
  editor_->viewport()->installEventFilter(this);

  // The hidden buttons that repeat tool-bar commands, each beside its tool.
  const std::pair<QString, const char*> commands[] = {
      {text::kUndo, "Undo"}, {text::kRedo, "Redo"}, {text::kCut, "Cut"}, {text::kCopy, "Copy"}, {text::kPaste, "Paste"}};
  // Each hidden button triggers its tool's action. The pairs are kept so sync_states can copy each
  // action's enabled state onto its button.
  for (const auto& [caption, tool_name] : commands) {
    auto* b = new QPushButton(caption, this);
    b->hide();
    QAction* a = tool(QString::fromLatin1(tool_name));
    connect(b, &QPushButton::clicked, a, &QAction::trigger);
    commands_.push_back({b, a});
  }

  connect(editor_, &QTextEdit::cursorPositionChanged, this, &DocumentWindowUi::from_editor);
  connect(editor_, &QTextEdit::selectionChanged, this, &DocumentWindowUi::from_editor);
  connect(&window_.box(), &RichTextBox::selection_changed, this, &DocumentWindowUi::to_editor);
  // While redrawing is off, the editor does not repaint. When it comes back on, the viewport is
  // repainted once to catch up on the changes it missed.
  connect(&window_.box(), &RichTextBox::redraw_changed, this, [this](bool on) {
    editor_->setUpdatesEnabled(on);
    if (on) editor_->viewport()->update();
  });
  connect(&window_, &DocumentWindow::states_changed, this, &DocumentWindowUi::sync_states);
  connect(&window_, &DocumentWindow::find_changed, this, &DocumentWindowUi::sync_find);
  connect(&window_, &DocumentWindow::focus_box, this, [this] { editor_->setFocus(); });
  // The editor lets go of the document before the box loads another file. After loading, it binds
  // the document again only if the window is visible.
  connect(&window_, &DocumentWindow::loading_box, this, [this] { show_box(false); });
  connect(&window_, &DocumentWindow::box_loaded, this, [this] { show_box(isVisible()); });
  sync_states();

  resize(640, 480);
  // Centres the window on the primary screen; this is skipped when Qt reports no screen.
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

DocumentWindowUi::~DocumentWindowUi() {
  // Dropping the window's signals first keeps them from reaching this widget while it is being
  // destroyed. show_box(false) then hands the box's document back and resets its page size.
  disconnect(&window_, nullptr, this, nullptr);
  show_box(false);
}

// True exactly when the editor holds the box's document itself, not empty_.
bool DocumentWindowUi::showing_box() const { return editor_->document() == window_.box().document(); }

// Qt's editor lays its document out with no bound on the height, and that
// layout never ends on a sheet taller than it can place. So the editor shows
// the sheet only while the window is shown, once the sheet was laid out at
// the editor's width within the bound (and refused when it did not fit), and
// lets go of it before the box takes another file. Hidden, it lays nothing
// out: the pages lay the sheet out, within the bound.
void DocumentWindowUi::show_box(bool on) {
  // Already in the wanted state: nothing is rebound or laid out, and the cursor is left as it is.
  if (on == showing_box()) return;
  QTextDocument* doc = window_.box().document();
  syncing_ = true;  // the editor's new cursor is not the box's selection
  if (on) {
    // Checked at the editor's wrap width before binding, so the check uses the width at which the
    // editor will lay the document out.
    window_.check_for_view(editor_->lineWrapColumnOrWidth());
    editor_->setDocument(doc);
  } else {
    editor_->setDocument(empty_);
    // No one lays it out at the editor's page again: the pages lay it out
    // at theirs when they ask.
    doc->setPageSize(QSizeF(0, 0));
  }
  syncing_ = false;
  // Runs after syncing_ is cleared, so the editor takes the box's selection instead of its own
  // fresh cursor.
  if (on) to_editor();
}

void DocumentWindowUi::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  show_box(true);
}

void DocumentWindowUi::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  show_box(false);
}

// Finds an action by object name. Separators are never in tools_, and an unknown name gives null.
QAction* DocumentWindowUi::tool(const QString& name) const {
  for (QAction* a : tools_)
    if (a->objectName() == name) return a;
  return nullptr;
}

QPushButton* DocumentWindowUi::command_button(const QString& t) const {
  for (const auto& [button, action] : commands_)
    if (button->text() == t) return button;
  return nullptr;
}

void DocumentWindowUi::close_window() {
  // The find dialog is cancelled first, so its reject unloads the find state. find_ is null if the
  // dialog is already gone.
  if (find_) find_->cancel();
  close();
}

void DocumentWindowUi::from_editor() {
  // syncing_ breaks the loop: set_cursor may emit selection_changed, which reaches to_editor while
  // the flag is still set and returns there.
  if (syncing_ || !showing_box()) return;
  syncing_ = true;
  window_.box().set_cursor(editor_->textCursor());
  syncing_ = false;
}

void DocumentWindowUi::to_editor() {
  if (syncing_ || !showing_box()) return;
  syncing_ = true;
  const QTextCursor& c = window_.box().cursor();
  // The cursor is set only when it differs, so an equal cursor is not set again.
  if (editor_->textCursor() != c) editor_->setTextCursor(c);
  syncing_ = false;
}

// The actions are updated first, because the loop at the end copies each action's state onto its
// hidden button.
void DocumentWindowUi::sync_states() {
  tool(QStringLiteral("Cut"))->setEnabled(window_.cut_enabled());
  tool(QStringLiteral("Copy"))->setEnabled(window_.copy_enabled());
  tool(QStringLiteral("Paste"))->setEnabled(window_.paste_enabled());
  tool(QStringLiteral("Undo"))->setEnabled(window_.undo_enabled());
  tool(QStringLiteral("Redo"))->setEnabled(window_.redo_enabled());
  for (const auto& [button, action] : commands_) button->setEnabled(action->isEnabled());
}

void DocumentWindowUi::sync_find() {
  // A dialog is made only when find is loaded and no dialog exists. This method never closes it;
  // the dialog unloads itself in reject.
  if (window_.find().loaded && !find_) {
    find_ = new FindDialog(window_, this);
    find_->show();
  }
}

bool DocumentWindowUi::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // The Qt key is mapped to a Windows key code, and the keypad flag is passed so keypad keys can
    // map apart. If there is no mapping (0), or key_down returns false, the key goes on to the
    // editor. If key_down returns true, the key is consumed.
    const int vk = kv::host::vk_for_qt_key(k->key(), k->modifiers() & Qt::KeypadModifier);
    if (vk && window_.key_down(vk, shift_state(k->modifiers()))) return true;
  } else if (watched == editor_->viewport() && event->type() == QEvent::MouseButtonPress) {
    // Mouse presses are reported to the window but never consumed, so the editor still handles the
    // click.
    window_.mouse_down();
  }
  return QWidget::eventFilter(watched, event);
}

void DocumentWindowUi::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The size is worked out in twips, the unit of the layout constants below.
  const int w = width() * kTwipsPerPixel, h = height() * kTwipsPerPixel;
  toolbar_->setGeometry(0, 0, width(), toolbar_->sizeHint().height());
  // Below 3200 by 1200 twips only the tool bar is re-placed; the other children keep their last
  // geometry.
  if (w < 3200 || h < 1200) return;
  const int tb = toolbar_->height() * kTwipsPerPixel;
  const int left_w = 495;
  // Each edge is computed in twips and converted separately, so each one truncates on its own.
  editor_->setGeometry(to_px(left_w + 1440), to_px(tb + 1440), to_px(w - left_w - 120 - 1440), to_px(h - tb));
  // One pixel tall, running from the left panel's edge to the window's right edge, just under the
  // tool bar.
  line_->setGeometry(to_px(left_w), to_px(tb), to_px(w - left_w), 1);
  left_->setGeometry(0, to_px(tb), to_px(left_w), to_px(h - tb));
}

}  // namespace docuvio
