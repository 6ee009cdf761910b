// The editor's main window.
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "editor_controls.h"
#include "editor_core/edit_rules.h"
#include "editor_fonts.h"
#include "editor_window/window_functions.h"
#include "my_text_edit.h"
#include "resource_ids.h"
#include "ui_host.h"

// The bitmaps are compiled into this static library; the linker keeps them
// only when something names their initialiser.
static void InitEditorResources() { Q_INIT_RESOURCE(editor); }

namespace kv::editor {

namespace {

// Colour of the line drawn under the toolbar across the gutter in PaintClient; kLineNumber is the
// pen for the gutter numbers, and kNoScript fills the whole client area while no script edit
// exists.
const QColor kGutterLine(172, 168, 153);
const QColor kLineNumber(0, 0, 123);
const QColor kNoScript(128, 128, 128);

// The client area: the gutter is the window's drawing.
class ClientArea : public QWidget {
 public:
  // WA_OpaquePaintEvent stops Qt from erasing the background before painting, so PaintClient must
  // cover every damaged pixel itself; it does, by filling the area grey or white first.
  ClientArea(EditorWindow* window) : QWidget(window), window_(window) {
    setObjectName(QStringLiteral("client"));
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  // Painting is handed to the window with only the damaged rectangle, so the gutter-strip updates
  // from scrolling, the error marker and Relayout repaint just that strip.
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    window_->PaintClient(p, e->rect());
  }
  // The children sit at fixed rectangles computed from the client's size, so every size change
  // must place them again.
  void resizeEvent(QResizeEvent*) override { window_->Relayout(); }

 private:
  EditorWindow* window_;
};

}  // namespace

// Parse messages go to the output pane as they come.
class EditorWindow::PaneSink : public kv::script::ScriptSink {
 public:
  // A reference to the window is enough, because the window owns this sink through sink_ and
  // destroys it with itself.
  explicit PaneSink(EditorWindow& w) : w_(w) {}
  // Each chunk is appended as it arrives; the string_view is bounded by size, so the data need not
  // end in a null byte.
  void Append(const char* data, size_t size) override {
    kv::window::AppendText(w_.output_, std::string_view(data, size));
  }

 private:
  EditorWindow& w_;
};

// The members are built in dependency order: session_ takes state_ and settings_, doc_ takes
// session_, files_ and state_, and ctx_ bundles references to all of them. Widgets come only after
// that, because their signal handlers call into doc_. CreateToolbar and CreateMenus both register
// through AddAction into actions_; their ids do not overlap, so neither overwrites the other.
EditorWindow::EditorWindow(const QString& folder, const CommandLine& command_line, UiHost& host)
    : folder_(folder), host_(host), command_line_(command_line) {
  // The resource must be initialised before Bitmap is first called, which happens for the window
  // icon two lines below.
  InitEditorResources();
  setObjectName(QStringLiteral("EDITOR"));
  setWindowTitle(QString::fromLatin1(kTitle));
  setWindowIcon(QIcon(Bitmap(kBitmapProgramIcon)));
  setAcceptDrops(true);
  setMinimumSize(300, 324);
  // Registered here and unregistered in the destructor, so the host never keeps a pointer to a
  // destroyed window.
  host_.SetParentWindow(this);
  // A family given on the command line replaces the one in state_ and turns off the question that
  // would otherwise ask for it.
  if (command_line_.family != kFamilyNone) {
    state_.family = command_line_.family;
    state_.ask_family = false;
  }
  session_ = std::make_unique<ScriptSession>(state_, settings_);
  sink_ = std::make_unique<PaneSink>(*this);
  // ScriptView is a private base; the conversion is allowed only inside the class, which is why
  // the reference is bound here before being passed to DocumentController.
  ScriptView& view = *this;
  doc_ = std::make_unique<DocumentController>(view, host_, files_, *session_, state_);
  ctx_ = std::make_unique<EditorContext>(EditorContext{*session_, settings_, state_, live_, host_, folder_});

  // The toolbar, the panes and the status bar are children of client_ rather than of the main
  // window, so Relayout places them in client coordinates.
  client_ = new ClientArea(this);
  setCentralWidget(client_);
  // The output pane is read-only (true), so SoftTab and the typing limit do nothing in it.
  output_ = new MyTextEdit(client_, true);
  output_->setObjectName(QString::number(kOutputPane));
  output_->setFont(EditorFont());
  output_->setAcceptDrops(true);
  status_ = new EditorStatusBar(client_);
  CreateToolbar();
  CreateMenus();
  // The pane is registered globally; the destructor clears that registration only if it still
  // points at this window's pane.
  kv::window::SetOutputPane(output_);

  connect(output_, &MyTextEdit::updateNotify, this, [this] {
    UpdateCaretStatus();
    doc_->MarkModified();
  });
  // GoToErrorLine checks the sender itself and ignores every pane but output_.
  connect(output_, &MyTextEdit::doubleClickNotify, this, [this](MyTextEdit* sender) { GoToErrorLine(sender); });
  connect(output_, &MyTextEdit::forwardKey, this, &EditorWindow::OnKey);
  connect(output_, &MyTextEdit::fileDropped, this, [this](const QString& p) { doc_->DropFile(p.toStdString()); });

  // Both key sequences trigger About, so it is reachable whichever of the two the keyboard layout
  // produces.
  for (const char* keys : {"Alt+?", "Alt+/"}) {
    auto* about = new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
    connect(about, &QShortcut::activated, this, [this] { Command(kCmdAbout); });
  }
  // The menu bar's height is added so that the client area below it starts at 800 by 600.
  resize(800, 600 + menuBar()->sizeHint().height());
}

// Destroyed is guarded by destroyed_, so settings are saved once even when closeEvent has already
// run it.
EditorWindow::~EditorWindow() {
  Destroyed();
  if (kv::window::OutputPane() == output_) kv::window::SetOutputPane(nullptr);
  host_.SetParentWindow(nullptr);
}

// A missing company setting deletes the company file, shows an error box and returns false before
// anything else happens. Otherwise the OEM flag and the settings are loaded, and started_ is set
// so that Destroyed will save them later. Script commands start disabled, and a path given on the
// command line is opened last, once everything else is ready.
bool EditorWindow::Start() {
  const std::string dir = folder_.toStdString();
  const auto company = ReadCompanySetting(dir);
  if (!company) {
    files_.Remove(dir + "/" + kCompanyFile);
    host_.Box("Init file not found!", "Packager", BoxButtons::kOk, BoxIcon::kError);
    return false;
  }
  state_.oem = *company == Company::kOem;
  settings_ = LoadEditorSettings(dir);
  TurnOffIdentification();
  started_ = true;
  kv::window::CenterOnScreen(this);
  EnableScriptCommands(false);
  if (!command_line_.path.empty()) doc_->OpenScript(command_line_.path);
  return true;
}

void EditorWindow::Destroyed() {
  if (destroyed_) return;
  destroyed_ = true;
  // Only after Start has loaded the settings; before that, settings_ holds values that were never
  // read, and saving them would overwrite the stored file.
  if (started_) SaveEditorSettings(folder_.toStdString(), settings_);
  live_.Close();
}

// ---------------------------------------------------------------- menus and toolbar

QAction* EditorWindow::AddAction(int id, const QString& text, int icon, int disabled_icon) {
  // Each action's object name is its id, and its triggered signal routes to Command(id).
  // QMap::insert replaces any earlier action stored under the same id.
  auto* a = new QAction(text, this);
  a->setObjectName(QString::number(id));
  // An icon id of 0 (kNoBitmap) leaves the action without an icon.
  if (icon) a->setIcon(IconWithDisabled(icon, disabled_icon));
  connect(a, &QAction::triggered, this, [this, id] { Command(id); });
  actions_.insert(id, a);
  return a;
}

void EditorWindow::CreateMenus() {
  // Parenting to the window gives the style an owner, because setStyle on the menus does not take
  // ownership of it.
  menu_style_ = new MenuStyle;
  menu_style_->setParent(this);
  QMenuBar* bar = menuBar();
  bar->setObjectName(QString::number(kMenuBar));
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  // The shortcut text is only padding inside the label, not a QKeySequence; the keys themselves
  // are caught by keyPressEvent and by the edits' forwardKey.
  file->addAction(AddAction(kCmdNew, QStringLiteral("&New          Ctrl+N"), kBitmapNew, kNoBitmap));
  file->addAction(AddAction(kCmdOpen, QStringLiteral("&Open...      Ctrl+O"), kBitmapOpen, kNoBitmap));
  file->addAction(AddAction(kCmdSave, QStringLiteral("&Save         Ctrl+S"), kBitmapSave, kBitmapSaveDisabled));
  file->addAction(AddAction(kCmdSaveAs, QStringLiteral("&Save &As..."), kBitmapSaveAs, kBitmapSaveAsDisabled));
  file->addAction(AddAction(kCmdClose, QStringLiteral("&Close        Ctrl+F4"), kNoBitmap, kNoBitmap));
  file->addSeparator();
  file->addAction(AddAction(kCmdExit, QStringLiteral("E&xit"), kNoBitmap, kNoBitmap));
  QMenu* script = bar->addMenu(QStringLiteral("&Script"));
  script->addAction(AddAction(kCmdParse, QStringLiteral("&Parse Script  F7"), kBitmapParse, kBitmapParseDisabled));
  script->addAction(AddAction(kCmdRun, QStringLiteral("&Run Script    F5"), kBitmapRun, kBitmapRunDisabled));
  script->addSeparator();
  script->addAction(AddAction(kCmdInputSource, QStringLiteral("&Input Source..."), kBitmapInputSource, kNoBitmap));
  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->addAction(AddAction(kCmdAbout, QStringLiteral("&About..."), kNoBitmap, kNoBitmap));
  // The suite's face at the system's menu size, so the texts and their key columns fit 140 pixels.
  QFont menu_font = QApplication::font();
  menu_font.setPixelSize(12);
  for (QMenu* m : {file, script, help}) {
    m->setStyle(menu_style_);
    m->setFont(menu_font);
  }
}

void EditorWindow::CreateToolbar() {
  // The toolbar is not added with addToolBar but parented to client_, so Relayout can place it at
  // its fixed rectangle like the other children.
  toolbar_ = new QToolBar(client_);
  toolbar_->setObjectName(QString::number(kToolbar));
  toolbar_->setIconSize(QSize(16, 16));
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setAutoFillBackground(true);  // its own face, also over the grey of no script
  // An id of 0 in this table stands for a separator.
  struct Button {
    int id;
    const char* tip;
    int icon, disabled;
  };
  const Button buttons[] = {
      {kToolNew, "New File", kBitmapNew, kNoBitmap},
      {kToolOpen, "Open File", kBitmapOpen, kNoBitmap},
      {kToolSave, "Save", kBitmapSave, kBitmapSaveDisabled},
      {kToolSaveAs, "Save As", kBitmapSaveAs, kBitmapSaveAsDisabled},
      {0, nullptr, kNoBitmap, kNoBitmap},
      {kToolParse, "Parse Script", kBitmapParse, kBitmapParseDisabled},
      {kToolRun, "Run Script", kBitmapRun, kBitmapRunDisabled},
      {0, nullptr, kNoBitmap, kNoBitmap},
      {kToolInputSource, "Input Source", kBitmapInputSource, kNoBitmap},
  };
  for (const Button& b : buttons) {
    if (!b.id) {
      toolbar_->addSeparator();
      continue;
    }
    // Toolbar actions get empty text, so only the icon and the tooltip show.
    QAction* a = AddAction(b.id, QString(), b.icon, b.disabled);
    a->setToolTip(QString::fromLatin1(b.tip));
    toolbar_->addAction(a);
    // The tool button behind each action gets the id as its object name, the same as the action,
    // so it can be found by id.
    if (QWidget* w = toolbar_->widgetForAction(a)) w->setObjectName(QString::number(b.id));
  }
}

// Only commands that need an open script are switched here; New, Open, Input Source, Exit and
// About stay enabled. An id missing from actions_ yields nullptr and is skipped.
void EditorWindow::EnableScriptCommands(bool enabled) {
  for (int id : {kCmdSave, kCmdSaveAs, kCmdClose, kCmdParse, kCmdRun, kToolSave, kToolSaveAs, kToolParse, kToolRun})
    if (QAction* a = actions_.value(id)) a->setEnabled(enabled);
}

// ---------------------------------------------------------------- commands and keys

void EditorWindow::Command(int id) {
  // Each menu id and its toolbar twin share one case. Ids not listed here are ignored.
  switch (id) {
    case kCmdNew:
    case kToolNew:
      doc_->NewScript();
      break;
    case kCmdOpen:
    case kToolOpen:
      doc_->OpenScript();
      break;
    case kCmdSave:
    case kToolSave:
      if (doc_->IsOpen()) doc_->SaveScript(false);
      break;
    case kCmdSaveAs:
    case kToolSaveAs:
      if (doc_->IsOpen()) doc_->SaveScript(true);
      break;
    case kCmdClose:
      // The Ln and Col parts are cleared only when CloseScript reports that the script was closed.
      if (doc_->IsOpen() && doc_->CloseScript(true)) {
        status_->SetPartText(1, QString());
        status_->SetPartText(2, QString());
      }
      break;
    case kCmdExit:
      // close() goes through closeEvent, which can still refuse to close.
      close();
      break;
    case kCmdParse:
    case kToolParse:
      doc_->ParseScript();
      break;
    case kCmdRun:
    case kToolRun:
      ShowRunScriptDialog();
      break;
    case kCmdInputSource:
    case kToolInputSource: {
      InputSourceDialog dialog(this, *ctx_);
      host_.RunModal(dialog);
      break;
    }
    case kCmdAbout: {
      kv::window::AboutDialog about(this, QStringLiteral("About Editor"), QStringLiteral("Editor - Rev. 1.00.01.0005"),
                                    Bitmap(kBitmapProgramIcon));
      host_.RunModal(about);
      break;
    }
    default:
      break;
  }
}

// Nothing opens unless PrepareRun succeeds, and the dialog is shown only if its own Start
// succeeds.
void EditorWindow::ShowRunScriptDialog() {
  if (!doc_->PrepareRun()) return;
  RunScriptDialog dialog(this, *ctx_);
  if (dialog.Start()) host_.RunModal(dialog);
}

// With Ctrl held, only N, O, S and F4 act, and every other Ctrl key is dropped, including Ctrl+F5.
// Without Ctrl, F5 runs and F7 parses. Shift and Alt are not checked.
void EditorWindow::OnKey(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::ControlModifier) {
    switch (key) {
      case Qt::Key_N: Command(kCmdNew); break;
      case Qt::Key_O: Command(kCmdOpen); break;
      case Qt::Key_S: Command(kCmdSave); break;
      case Qt::Key_F4: Command(kCmdClose); break;
      default: break;
    }
    return;
  }
  if (key == Qt::Key_F5) Command(kCmdRun);
  if (key == Qt::Key_F7) Command(kCmdParse);
}

// The window catches the same keys OnKey handles, so they still work when no edit has focus, for
// example while no script is open. Every other key goes to QMainWindow.
void EditorWindow::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if ((ctrl && (key == Qt::Key_N || key == Qt::Key_O || key == Qt::Key_S || key == Qt::Key_F4)) ||
      (!ctrl && (key == Qt::Key_F5 || key == Qt::Key_F7))) {
    OnKey(key, e->modifiers());
    e->accept();
    return;
  }
  QMainWindow::keyPressEvent(e);
}

// When CloseScript refuses, the event is ignored and the window stays open; otherwise settings are
// saved and live input is closed before the window closes.
void EditorWindow::closeEvent(QCloseEvent* e) {
  if (!doc_->CloseScript(true)) {
    e->ignore();
    return;
  }
  Destroyed();
  e->accept();
}

void EditorWindow::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // Only activations that leave the window active go on. The reload check is queued, so it runs
  // from the event loop after this handler returns.
  if (e->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  // The focus comes back to the script edit.
  if (script_edit_) script_edit_->setFocus();
  // Message 1025: the reload question runs after the activation is complete.
  if (doc_->IsOpen()) QMetaObject::invokeMethod(this, [this] { doc_->CheckReload(); }, Qt::QueuedConnection);
}

// Any URL drag is accepted here; dropEvent then keeps only local files.
void EditorWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

// Only the first local file is opened. If no URL is a local file, the drop is never accepted.
void EditorWindow::dropEvent(QDropEvent* e) {
  for (const QUrl& url : e->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    e->acceptProposedAction();
    doc_->DropFile(url.toLocalFile().toStdString());
    return;
  }
}

// ---------------------------------------------------------------- the script edit

void EditorWindow::CreateEdit() {
  // The old edit is destroyed first, so at most one script edit exists.
  DestroyEdit();
  script_edit_ = new MyTextEdit(client_, false);
  MyTextEdit* e = script_edit_;
  e->setObjectName(QString::number(kScriptEdit));
  e->setFont(EditorFont());
  e->setAcceptDrops(true);
  connect(e, &MyTextEdit::updateNotify, this, [this] {
    UpdateCaretStatus();
    doc_->MarkModified();
  });
  // Only clicks from the current script edit update the status bar.
  connect(e, &MyTextEdit::clickNotify, this, [this](MyTextEdit* sender) {
    if (sender == script_edit_) UpdateCaretStatus();
  });
  // The line numbers depend on the first visible line, so a scroll repaints only the gutter strip.
  connect(e, &MyTextEdit::scrollNotify, this, [this] { client_->update(0, 0, kGutterWidth, client_->height()); });
  connect(e, &MyTextEdit::forwardKey, this, &EditorWindow::OnKey);
  connect(e, &MyTextEdit::fileDropped, this, [this](const QString& p) { doc_->DropFile(p.toStdString()); });
  connect(e, &MyTextEdit::outOfSpace, this,
          [this] { host_.Box("Out of memory.", kTitle, BoxButtons::kOk, BoxIcon::kWarning); });
  // Relayout gives the new edit its rectangle before it is shown; until now, place() skipped it as
  // null.
  Relayout();
  e->show();
  e->setFocus();
  client_->update();
}

void EditorWindow::DestroyEdit() {
  if (!script_edit_) return;
  // The edit may be the sender of the notification that closes it.
  MyTextEdit* old = script_edit_;
  // The pointer is cleared first, so HasEdit reports false at once and the update below paints the
  // grey no-script face.
  script_edit_ = nullptr;
  // This removes only the connections to this window, so no queued notification from the old edit
  // reaches the handlers.
  old->disconnect(this);
  old->hide();
  old->deleteLater();
  client_->update();
}

// Without a script edit this does nothing, like the other ScriptView setters below.
void EditorWindow::SetEditText(const std::string& bytes) {
  if (script_edit_) kv::window::SetEditText(script_edit_, bytes);
}

std::string EditorWindow::EditText() const { return kv::window::EditText(script_edit_); }

// Without an edit the text counts as unmodified.
bool EditorWindow::EditModified() const { return script_edit_ && script_edit_->document()->isModified(); }

void EditorWindow::SetEditModified(bool modified) {
  if (script_edit_) script_edit_->document()->setModified(modified);
}

void EditorWindow::SetCaretOffset(size_t offset) {
  if (script_edit_) script_edit_->SetCaretByteOffset(offset);
}

void EditorWindow::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

// Setting the line to 0 removes the marker; the gutter is repainted so it disappears.
void EditorWindow::ClearErrorMarker() {
  error_line_ = 0;
  client_->update(0, 0, kGutterWidth, client_->height());
}

void EditorWindow::ClearOutput() { output_->clear(); }

kv::script::ScriptSink* EditorWindow::OutputSink() { return sink_.get(); }

// ---------------------------------------------------------------- status, gutter, layout

void EditorWindow::UpdateCaretStatus() {
  // The line is blockNumber + 1, because block numbers start at 0. QTextBlock::length counts the
  // block's separator, so the text "abc" has length 4, and 3 is passed.
  if (!script_edit_) return;
  const QTextCursor c = script_edit_->textCursor();
  const long col = ColumnOfCaret(script_edit_->CaretX(), c.atEnd(), static_cast<size_t>(c.block().length() - 1));
  status_->SetPartText(1, QStringLiteral("Ln %1").arg(c.blockNumber() + 1));
  status_->SetPartText(2, QStringLiteral("Col %1").arg(col));
}

void EditorWindow::GoToErrorLine(MyTextEdit* pane) {
  if (pane != output_ || !script_edit_) return;
  const QTextBlock clicked = pane->textCursor().block();
  const int line = ErrorLineNumber(kv::window::ToAnsi(clicked.text()));
  if (line <= 0) return;
  const QTextBlock target = script_edit_->document()->findBlockByNumber(line - 1);
  if (!target.isValid()) return;
  script_edit_->setTextCursor(QTextCursor(target));
  script_edit_->setFocus();
  script_edit_->ensureCursorVisible();
  QTextCursor whole(clicked);
  whole.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  pane->setTextCursor(whole);
  error_line_ = line;
  UpdateCaretStatus();
  client_->update(0, 0, kGutterWidth, client_->height());
}

// Without a script edit these report 0, and the gutter is not drawn in that state anyway.
int EditorWindow::FirstVisibleLine() const { return script_edit_ ? script_edit_->FirstVisibleLine() : 0; }

int EditorWindow::LinesPerPage() const { return script_edit_ ? script_edit_->LinesPerPage() : 0; }

int EditorWindow::LineHeight() const { return script_edit_ ? script_edit_->LineHeight() : 0; }

// A result of 0 means no marker; PaintClient skips drawing it then.
int EditorWindow::MarkerY() const {
  return ErrorMarkerY(error_line_, FirstVisibleLine(), LinesPerPage(), LineHeight());
}

// The numbers run from first + 1 through first + rows and are right-aligned at kGutterNumberRight.
// With an 8-pixel cell, "12" starts 16 pixels left of that edge. Rows outside the damaged area are
// skipped.
void EditorWindow::PaintClient(QPainter& p, const QRect& area) {
  if (!script_edit_) {
    p.fillRect(area, kNoScript);
    return;
  }
  p.fillRect(area, Qt::white);
  const int first = FirstVisibleLine();
  const int rows = LinesPerPage();
  const int lh = LineHeight();
  const QFont font = GutterFont();
  p.setFont(font);
  p.setPen(kLineNumber);
  // Each digit is given the width of '0', so the right-alignment sum is number.size() * cell.
  const int cell = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
  for (int k = 0; k < rows; ++k) {
    const QString number = QString::number(first + 1 + k);
    const int x = kGutterNumberRight - number.size() * cell;
    const QRect row(x, GutterRowY(k, lh), number.size() * cell, lh);
    if (row.intersects(area)) p.drawText(row, Qt::AlignLeft | Qt::AlignTop, number);
  }
  if (const int y = MarkerY()) p.drawPixmap(0, y, Bitmap(kBitmapErrorMarker));
  p.setPen(kGutterLine);
  p.drawLine(0, kToolbarHeight, 83, kToolbarHeight);  // (0, 24) to (84, 24), the end point not drawn
}

// The rectangles come from LayoutFor for the client's current size; place() skips the script edit
// when there is none. The status bar's three part ends come from the same layout.
void EditorWindow::Relayout() {
  const MainLayout l = LayoutFor(client_->width(), client_->height());
  auto place = [](QWidget* w, const Rect& r) {
    if (w) w->setGeometry(r.x, r.y, r.w, r.h);
  };
  place(toolbar_, l.toolbar);
  place(output_, l.output_pane);
  place(status_, l.status_bar);
  place(script_edit_, l.script_edit);
  status_->SetParts(l.status_part_ends[0], l.status_part_ends[1], l.status_part_ends[2]);
  client_->update(0, 0, kGutterWidth, client_->height());
}

}  // namespace kv::editor
