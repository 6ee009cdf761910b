/*
 * Builds the packager's fixed-size main window over a Packager core and sends every user action
 * back through that core. The constructor lays out the group boxes, the buttons, the script list,
 * the read-only security box and the list's popup menu, and files each button and menu action
 * under its command id in buttons_ and actions_. Clicks, menu picks and file drops all end in
 * Command or a core drop call, followed by Refresh, which copies the core's rows and texts into
 * the controls and then calls ApplyStates to enable each control from the core's ControlStates for
 * the current selection. Start must run once before use: it checks the company setting and sets
 * the platform the core works for.
 */
#include "packager_window.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

#include "editor_company/company.h"
#include "editor_window/window_functions.h"
#include "resource_ids.h"

// The bitmaps are compiled into this static library; the linker keeps them
// only when something names their initialiser.
static void InitPackagerResources() { Q_INIT_RESOURCE(packager); }

namespace kv::packager {

namespace {

// Turns the core's UTF-16 texts into QStrings for the controls.
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// Arial at a height of 15 (cell height), the font of every control: the
// suite's face at that size.
QFont ControlFont() {
  // Starts from the application font and changes only its pixel size, so the family stays whatever
  // the application uses.
  QFont f = QApplication::font();
  f.setPixelSize(13);
  return f;
}

}  // namespace

PackagerWindow::PackagerWindow(const QString& folder, PackagerUiHost& host, ProcessRunner& runner, TempSpace& temp)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      folder_(folder),
      host_(host),
      core_(std::make_unique<Packager>(folder.toStdString(), host, runner, temp)) {
  // Must run before the first BitmapPath lookup, so the window icon below already resolves from
  // the compiled-in resources.
  InitPackagerResources();
  setObjectName(QStringLiteral("PACKAGER"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setWindowIcon(QIcon(BitmapPath(kBitmapProgramIcon)));
  setFixedSize(kWidth, kHeight);
  setFont(ControlFont());
  // The host uses this window as the parent of its boxes and dialogs. It keeps it in a QPointer,
  // so the pointer becomes null once the window is destroyed.
  host_.SetParentWindow(this);

  // Group boxes first, so everything else lies above them.
  auto* data_group = new QGroupBox(QStringLiteral(" Data Script "), this);
  // The numeric object names let a control be found by its resource id.
  data_group->setObjectName(QString::number(kDataScriptGroup));
  data_group->setGeometry(20, 50, 603, 301);
  auto* security_group = new QGroupBox(QStringLiteral(" Security Script "), this);
  security_group->setObjectName(QString::number(kSecurityScriptGroup));
  security_group->setGeometry(20, 359, 603, 61);

  // The top row holds the four main commands, the column to the right of the list holds the list
  // commands, and the last two buttons act on the security slot.
  AddButton(kCmdImport, "Import", 177, 15);
  AddButton(kCmdPack, "Pack", 288, 15);
  AddButton(kCmdClean, "Clean", 399, 15);
  AddButton(kCmdAbout, "About", 510, 15);
  AddButton(kCmdAdd, "Add", 510, 72);
  AddButton(kCmdDelete, "Delete", 510, 120);
  AddButton(kCmdMoveUp, "Move Up", 510, 168);
  AddButton(kCmdMoveDown, "Move Down", 510, 216);
  AddButton(kCmdMoveTop, "Move to Top", 510, 264);
  AddButton(kCmdMoveBottom, "Move to Bottom", 510, 312);
  AddButton(kCmdSecurityAdd, "Add", 399, 381);
  AddButton(kCmdSecurityDelete, "Delete", 510, 381);

  security_ = new QLineEdit(this);
  security_->setObjectName(QString::number(kSecurityScriptEdit));
  security_->setReadOnly(true);
  security_->setGeometry(40, 383, 337, 20);
  // The filter is a child of the box and goes with it. Dropped files go to the core first, and
  // Refresh then shows the new security text.
  auto* security_drops = new FileDropTarget(security_);
  connect(security_drops, &FileDropTarget::filesDropped, this, [this](const std::vector<std::string>& files) {
    core_->DropOnSecurity(files);
    Refresh();
  });

  list_ = new ScriptListView(this);
  list_->setObjectName(QString::number(kScriptList));
  list_->setGeometry(40, 73, 451, 262);
  // Each row is the font height plus 7 pixels. RowsExceedPage reads this default section size, so
  // it must be set before the first Refresh.
  list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4 + 3);
  // Drops are watched on the viewport, because drag events over the cells arrive there and not at
  // the table itself.
  auto* list_drops = new FileDropTarget(list_->viewport());
  connect(list_drops, &FileDropTarget::filesDropped, this, [this](const std::vector<std::string>& files) {
    core_->DropOnList(files);
    Refresh();
  });
  // A change of selection only re-evaluates the enabled states. Refresh blocks this signal while
  // it rebuilds the table and calls ApplyStates itself at the end.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ApplyStates(); });

  popup_ = new QMenu(this);
  popup_->setObjectName(QString::number(kListPopupMenu));
  const std::pair<int, const char*> items[] = {{kMenuAdd, "Add"},         {kMenuDelete, "Delete"},
                                               {kMenuMoveUp, "Move Up"},   {kMenuMoveDown, "Move Down"},
                                               {kMenuMoveTop, "Move to Top"}, {kMenuMoveBottom, "Move to Bottom"}};
  for (const auto& [id, text] : items) {
    QAction* a = popup_->addAction(QString::fromLatin1(text));
    a->setObjectName(QString::number(id));
    // The structured binding is copied into its own capture, because structured bindings cannot be
    // captured by name before C++20.
    connect(a, &QAction::triggered, this, [this, id = id] { Command(id); });
    actions_[id] = a;
  }
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The requested position is in viewport coordinates, so it is mapped through the viewport to
  // place the menu under the cursor.
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(list_->viewport()->mapToGlobal(at)); });
  // Sets the states for the empty list before Start fills anything.
  ApplyStates();
}

PackagerWindow::~PackagerWindow() = default;

QPushButton* PackagerWindow::AddButton(int id, const char* text, int x, int y) {
  auto* b = new QPushButton(QString::fromLatin1(text), this);
  b->setObjectName(QString::number(id));
  // 8 pixels wider than the old 93: "Move to Bottom" in this face would
  // touch both edges of that.
  b->setGeometry(x, y, 101, 24);
  b->setAutoDefault(false);
  connect(b, &QPushButton::clicked, this, [this, id] { Command(id); });
  buttons_[id] = b;
  return b;
}

bool PackagerWindow::Start() {
  const std::string dir = folder_.toStdString();
  const auto company = kv::editor::ReadCompanySetting(dir);
  if (!company) {
    // The company file is removed before the error box, so a bad setting is not read again on the
    // next run; false tells the caller to end.
    QFile::remove(folder_ + "/" + QString::fromLatin1(kv::editor::kCompanyFile));
    host_.Box(kInitFileNotFound, Icon::kError);
    return false;
  }
  // Centred first: the platform dialog centres itself over this window.
  kv::window::CenterOnScreen(this);
  // OEM companies get the OEM variant of the dialog.
  const int platform = host_.AskPlatform(*company == kv::editor::Company::kOem);
  if (platform == 0) return false;
  // AskPlatform gives 1 for 1D and 2 for 2D, so subtracting 1 gives the core's platform values 0
  // and 1; for example, 2D gives 2 - 1 = 1.
  core_->SetPlatform(static_cast<uint8_t>(platform - 1));
  Refresh();
  return true;
}

void PackagerWindow::Command(int id) {
  const std::vector<int> selected = list_->SelectedRows();
  // SelectedRows is ascending, so first is the lowest selected row, or -1 when nothing is
  // selected; the move commands act on that row only.
  const int first = selected.empty() ? -1 : selected.front();
  const ControlStates s = core_->States(selected);
  // A command runs only while its control is enabled (a shortcut or a stale
  // menu must not pass the states).
  switch (id) {
    case kCmdImport:
      core_->Import();
      // The empty vector clears the selection, since Import replaces the list.
      return Refresh(std::vector<int>{});
    case kCmdPack:
      if (s.pack) core_->Pack();
      // Refresh with no argument keeps the selection as the view already has it.
      return Refresh();
    case kCmdClean:
      if (s.clean) core_->Clean();
      return Refresh();
    case kCmdAbout: {
      kv::window::AboutDialog about(this, QStringLiteral("About Packager"), QStringLiteral("Packager - Rev. 1.00.01.0005"),
                                    QPixmap(BitmapPath(kBitmapAbout)));
      // Goes through the host so that tests can replace the modal run.
      host_.RunModal(about);
      return;
    }
    case kCmdAdd:
    case kMenuAdd:
      if (s.add) core_->Add();
      return Refresh();
    case kCmdDelete:
    case kMenuDelete: {
      if (!s.del) return;
      // The core returns the rows to select after the deletion. Focus goes back to the list after
      // the clicked button had taken it.
      const auto after = core_->DeleteRows(selected);
      Refresh(after);
      list_->setFocus();
      return;
    }
    case kCmdMoveUp:
    case kMenuMoveUp:
      // The row index the core returns becomes the only selection. The Top and Bottom moves share
      // the move_up and move_down states, because each needs a row above or below it.
      if (s.move_up) Refresh(std::vector<int>{core_->MoveUp(first)});
      return;
    case kCmdMoveDown:
    case kMenuMoveDown:
      if (s.move_down) Refresh(std::vector<int>{core_->MoveDown(first)});
      return;
    case kCmdMoveTop:
    case kMenuMoveTop:
      if (s.move_up) Refresh(std::vector<int>{core_->MoveToTop(first)});
      return;
    case kCmdMoveBottom:
    case kMenuMoveBottom:
      if (s.move_down) Refresh(std::vector<int>{core_->MoveToBottom(first)});
      return;
    case kCmdSecurityAdd:
      if (s.security_add) core_->AddSecurity();
      return Refresh();
    case kCmdSecurityDelete:
      if (s.security_delete) core_->DeleteSecurity();
      return Refresh();
    default: return;
  }
}

void PackagerWindow::Refresh(std::optional<std::vector<int>> select) {
  const auto& rows = core_->rows();
  // Blocks selectionChanged while the table is rebuilt, so ApplyStates does not run against a
  // half-filled table; it runs once at the end instead.
  const QSignalBlocker block(list_->selectionModel());
  // Existing items are reused and only the missing cells get new items, so a row count that stays
  // the same allocates nothing.
  list_->setRowCount(static_cast<int>(rows.size()));
  const QFontMetrics tip_metrics(QToolTip::font());
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const std::u16string* texts[] = {&rows[r].no, &rows[r].name, &rows[r].size, &rows[r].date};
    // One tip per row, built from its date text, is set on all four cells.
    const QString tip = TipText(Q(RowTip(rows[r].date)), tip_metrics);
    for (int c = 0; c < 4; ++c) {
      QTableWidgetItem* item = list_->item(r, c);
      if (!item) {
        item = new QTableWidgetItem;
        list_->setItem(r, c, item);
      }
      item->setText(Q(*texts[c]));
      item->setToolTip(tip);
    }
  }
  // The first row's " (Active)" mark is hidden while the core is view-only.
  list_->delegate()->SetActiveMark(!core_->view_only());
  // The widths 38 + 206 + 70 + 133 make 447 of the list's 451 pixels. When the rows overflow the
  // page, the date column narrows to 115, freeing 18 pixels for the vertical scroll bar.
  list_->setColumnWidth(3, list_->RowsExceedPage() ? kColumnDateScrolled : kColumnDate);
  if (select) {
    list_->clearSelection();
    // A single row goes through SelectOnly, which also makes it the current row and scrolls to it.
    // Several rows are only selected, and an empty vector just leaves the selection clear.
    if (select->size() == 1) {
      list_->SelectOnly(select->front());
    } else {
      for (int r : *select)
        list_->selectionModel()->select(list_->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  security_->setText(Q(core_->SecurityBoxText()));
  security_->setToolTip(TipText(Q(core_->SecurityTip()), tip_metrics));
  list_->viewport()->update();
  // Runs after the new selection is in place, so the states match it.
  ApplyStates();
  update();
}

void PackagerWindow::ApplyStates() {
  const ControlStates s = core_->States(list_->SelectedRows());
  const std::pair<int, bool> states[] = {
      {kCmdImport, s.import},      {kCmdAbout, s.about},          {kCmdPack, s.pack},
      {kCmdClean, s.clean},        {kCmdAdd, s.add},              {kCmdDelete, s.del},
      {kCmdMoveUp, s.move_up},     {kCmdMoveTop, s.move_up},      {kCmdMoveDown, s.move_down},
      {kCmdMoveBottom, s.move_down}, {kCmdSecurityAdd, s.security_add}, {kCmdSecurityDelete, s.security_delete},
      {kMenuAdd, s.add},           {kMenuDelete, s.del},          {kMenuMoveUp, s.move_up},
      {kMenuMoveTop, s.move_up},   {kMenuMoveDown, s.move_down},  {kMenuMoveBottom, s.move_down}};
  for (const auto& [id, on] : states) {
    // Buttons and menu actions share one table, and value() returns null for an id missing from a
    // map, so each entry touches only the controls that exist for it.
    if (QPushButton* b = buttons_.value(id)) b->setEnabled(on);
    if (QAction* a = actions_.value(id)) a->setEnabled(on);
  }
}

void PackagerWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(Qt::black);
  p.setFont(font());
  // The platform name is drawn straight onto the window, in the free space to the left of the
  // Import button at x 177.
  p.drawText(QRect(32, 19, 140, 20), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(core_->PlatformName()));
}

}  // namespace kv::packager
