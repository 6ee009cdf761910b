// The simulation dialogs.
#include "dialogs.h"

#include <cerrno>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "editor_core/dialog_rules.h"
#include "editor_core/file_store.h"
#include "editor_fonts.h"
#include "editor_window/window_functions.h"
#include "platform/ports.h"
#include "resource_ids.h"
#include "ui_host.h"

namespace kv::editor {

namespace {

// The object name is the numeric control id, and auto-default is off, so only a button given
// setDefault reacts to Enter.
QPushButton* button(QWidget* parent, const QString& text, int id) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::number(id));
  b->setAutoDefault(false);
  return b;
}

QPlainTextEdit* edit_box(QWidget* parent, int id, bool read_only) {
  auto* e = new QPlainTextEdit(parent);
  e->setObjectName(QString::number(id));
  e->setReadOnly(read_only);
  e->setLineWrapMode(QPlainTextEdit::NoWrap);
  UseEditorFont(e);
  return e;
}

// QString::toStdString encodes as UTF-8.
std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace

void UseEditorFont(QPlainTextEdit* edit) { edit->setFont(EditorFont()); }

void CentredDialog::showEvent(QShowEvent* e) {
  // The base show runs first and the dialog is centred after it.
  QDialog::showEvent(e);
  kv::window::CenterOverParent(this);
}

// ---------------------------------------------------------------- Run Script

RunScriptDialog::RunScriptDialog(QWidget* parent, EditorContext& ctx) : CentredDialog(parent), ctx_(ctx) {
  setObjectName(QString::number(kRunScriptDialog));
  setWindowTitle(QStringLiteral("Run Script"));
  input_ = edit_box(this, kBarcodeInputEdit, false);
  output_ = edit_box(this, kOutputResultEdit, true);
  debug_ = edit_box(this, kDebugInformationEdit, true);
  code_id_ = button(this, QString(), kCodeIdButton);
  QPushButton* run = button(this, QStringLiteral("Run Script"), kRunScriptButton);
  QPushButton* hex = button(this, QStringLiteral("View Hex Data"), kViewHexDataButton);
  QPushButton* file = button(this, QStringLiteral("Open Binary File"), kOpenBinaryFileButton);
  QPushButton* cancel = button(this, QStringLiteral("Cancel"), kButtonCancel);
  run->setDefault(true);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Barcode Input:"), this), 0, 0, Qt::AlignTop);
  grid->addWidget(input_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Output Result:"), this), 1, 0, Qt::AlignTop);
  grid->addWidget(output_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Debug Information:"), this), 2, 0, Qt::AlignTop);
  grid->addWidget(debug_, 2, 1);
  grid->setRowStretch(0, 2);
  grid->setRowStretch(1, 2);
  // The rows share height 2 : 2 : 5, so debug text gets the most room.
  grid->setRowStretch(2, 5);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Code ID:"), this));
  row->addWidget(code_id_, 1);
  row->addSpacing(12);
  row->addWidget(run);
  row->addWidget(hex);
  row->addWidget(file);
  row->addWidget(cancel);
  auto* all = new QVBoxLayout(this);
  all->addLayout(grid, 1);
  all->addLayout(row);
  resize(640, 480);

  connect(run, &QPushButton::clicked, this, &RunScriptDialog::RunScriptButton);
  connect(hex, &QPushButton::clicked, this, &RunScriptDialog::ViewHexData);
  connect(code_id_, &QPushButton::clicked, this, &RunScriptDialog::ChooseCodeId);
  // A click goes through a lambda, so OpenBinaryFile's result is dropped there.
  connect(file, &QPushButton::clicked, this, [this] { OpenBinaryFile(); });
  connect(cancel, &QPushButton::clicked, this, &RunScriptDialog::reject);
}

RunScriptDialog::~RunScriptDialog() {
  // No delivery may be queued for this dialog once it is gone.
  ctx_.live.Close();
}

// Resetting the lengths first makes a fresh dialog run and dump an empty input until something is
// typed, loaded or received.
bool RunScriptDialog::Start() {
  ctx_.session.ResetLengths();
  code_id_->setText(kv::window::FromAnsi(ctx_.settings.code_label));
  if (ctx_.settings.live_input) {
    const int32_t port = ctx_.settings.com_port;
    // The callback hands the bytes to the dialog's thread with a queued call, so OnLiveData always
    // runs in the event loop, whatever thread LiveInput calls from.
    LiveInput::Post post = [this](std::vector<uint8_t> bytes) {
      QMetaObject::invokeMethod(
          this, [this, b = std::move(bytes)]() mutable { OnLiveData(std::move(b)); }, Qt::QueuedConnection);
    };
    const LiveInput::OpenResult r = ctx_.live.Open(port, ctx_.settings.baud, std::move(post));
    if (!r.ok) {
      ctx_.host.Box(r.message, kTitle, BoxButtons::kOk, BoxIcon::kError);
      return false;
    }
    // Only a port that opened is named in the title, e.g. port 3 gives 'Run Script - Opened:
    // COM3'.
    setWindowTitle(windowTitle() + QStringLiteral(" - Opened: COM%1").arg(port));
  }
  return true;
}

// An unmodified box leaves the session input alone, so bytes loaded from a file or the port are
// not replaced by their displayed text; typed text is cut to kMaxTypedInput bytes.
void RunScriptDialog::TakeTypedInput() {
  if (!input_->document()->isModified()) return;
  std::string bytes = kv::window::EditText(input_);
  if (bytes.size() > kMaxTypedInput) bytes.resize(kMaxTypedInput);
  ctx_.session.SetInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Both boxes are cleared before the new report is appended, so nothing from the previous run
// remains.
void RunScriptDialog::RunAndShow() {
  const RunReport report = ctx_.session.Run();
  debug_->clear();
  output_->clear();
  kv::window::AppendText(debug_, report.debug);
  kv::window::AppendText(output_, report.output);
}

void RunScriptDialog::RunScriptButton() {
  // Typed edits are taken first, so the run uses the box's current text.
  TakeTypedInput();
  RunAndShow();
  input_->setFocus();
}

void RunScriptDialog::ViewHexData() {
  // The typed input is taken first so the dump matches the box; the hex dialog is modal and lives
  // only for this call.
  TakeTypedInput();
  HexViewDialog hex(this, ctx_.session);
  ctx_.host.RunModal(hex);
}

void RunScriptDialog::ChooseCodeId() {
  SymbologyDialog dialog(this, ctx_);
  ctx_.host.RunModal(dialog);
  // The button text changes only when Save stored a label; a cancel leaves it as it was.
  if (dialog.label()) code_id_->setText(kv::window::FromAnsi(*dialog.label()));
}

int RunScriptDialog::OpenBinaryFile() {
  const auto path = ctx_.host.OpenFileName(InputFileFilters(), 0);
  if (!path) return -1;
  PosixFileStore files;
  int error = 0;
  // Reads at most kInputCapacity bytes; EFBIG is treated as an oversized file and reported apart
  // from other errors, which show their errno number.
  const auto bytes = files.Read(*path, kInputCapacity, error);
  if (!bytes && error == EFBIG) {
    ctx_.host.Box("File is too large: " + *path, kTitle, BoxButtons::kOk, BoxIcon::kError);
    return -1;
  }
  if (!bytes) {
    ctx_.host.Box("Can not open file(" + std::to_string(error) + "): " + *path, kTitle, BoxButtons::kOk,
                  BoxIcon::kError);
    return -1;
  }
  // The loaded bytes go straight to the session and into the box.
  ctx_.session.SetInput(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  kv::window::SetEditText(input_, *bytes);
  return 0;
}

// Each delivery replaces the input, shows it and runs the script at once, with no button pressed.
void RunScriptDialog::OnLiveData(std::vector<uint8_t> bytes) {
  ctx_.session.SetInput(bytes.data(), bytes.size());
  kv::window::SetEditText(input_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  RunAndShow();
}

void RunScriptDialog::reject() {
  // The port is closed before the dialog closes, on Cancel as well as Escape.
  ctx_.live.Close();
  QDialog::reject();
}

// ---------------------------------------------------------------- Hex View

HexViewDialog::HexViewDialog(QWidget* parent, const ScriptSession& session) : CentredDialog(parent), session_(session) {
  setObjectName(QString::number(kHexViewDialog));
  setWindowTitle(QStringLiteral("Hex View"));
  input_ = edit_box(this, kHexBarcodeInputEdit, true);
  output_ = edit_box(this, kHexOutputResultEdit, true);
  // Read-only, but painted with the window colour.
  for (QPlainTextEdit* e : {input_, output_}) {
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, Qt::white);
    e->setPalette(pal);
  }
  QPushButton* cancel = button(this, QStringLiteral("Cancel"), kButtonCancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(new QLabel(QStringLiteral("Barcode Input:"), this));
  all->addWidget(input_, 1);
  all->addWidget(new QLabel(QStringLiteral("Output Result:"), this));
  all->addWidget(output_, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(cancel);
  all->addLayout(row);
  resize(660, 460);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void HexViewDialog::showEvent(QShowEvent* e) {
  CentredDialog::showEvent(e);
  // The dumps are taken once, from the session as it is at the first show; later shows do not
  // refresh them.
  if (filled_) return;
  filled_ = true;
  kv::window::SetEditText(output_, HexDump(session_.output(), session_.output_length()));
  kv::window::SetEditText(input_, HexDump(session_.input(), session_.input_length()));
}

// ---------------------------------------------------------------- Symbology Selection

SymbologyDialog::SymbologyDialog(QWidget* parent, EditorContext& ctx)
    : CentredDialog(parent), ctx_(ctx), group_(new QButtonGroup(this)), selected_(ctx.settings.symbology_id) {
  setObjectName(QString::number(kSymbologyDialog));
  setWindowTitle(QStringLiteral("Symbology Selection"));
  group_->setExclusive(true);
  QGroupBox* frames[3] = {new QGroupBox(QStringLiteral("1D Barcode"), this),
                          new QGroupBox(QStringLiteral("2D Barcode"), this),
                          new QGroupBox(QStringLiteral("Postal Code"), this)};
  QGridLayout* grids[3] = {new QGridLayout(frames[0]), new QGridLayout(frames[1]), new QGridLayout(frames[2])};
  int count[3] = {0, 0, 0};
  QRadioButton* none = nullptr;
  // A button whose frame is 3 or more is parented to the dialog itself and is then placed at the
  // left of the bottom row.
  for (const SymbologyButton& b : SymbologyButtons()) {
    const int f = static_cast<int>(b.frame);
    auto* radio = new QRadioButton(QString::fromLatin1(b.text), f < 3 ? frames[f] : static_cast<QWidget*>(this));
    radio->setObjectName(QString::number(b.control));
    group_->addButton(radio, b.control);
    if (f < 3) {
      // The grid position comes from the running count: in the 1D frame, count 14 goes to row 14 %
      // 11 = 3, column 14 / 11 = 1; the other frames stay in one column up to 100 buttons.
      const int rows = f == 0 ? 11 : 100;  // the 1D frame in three columns
      grids[f]->addWidget(radio, count[f] % rows, count[f] / rows);
      ++count[f];
    } else {
      none = radio;
    }
  }
  // An empty stretch row under the last button keeps the buttons at the top of each frame.
  for (QGridLayout* g : grids) g->setRowStretch(g->rowCount(), 1);
  QPushButton* save = button(this, QStringLiteral("Save"), kSymbologySaveButton);
  QPushButton* cancel = button(this, QStringLiteral("Cancel"), kButtonCancel);
  auto* right = new QVBoxLayout;
  right->addWidget(frames[1]);
  right->addWidget(frames[2]);
  auto* top = new QHBoxLayout;
  top->addWidget(frames[0], 3);
  top->addLayout(right, 1);
  auto* row = new QHBoxLayout;
  if (none) row->addWidget(none);
  row->addStretch(1);
  row->addWidget(save);
  row->addWidget(cancel);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(row);

  // The stored symbology is checked when a button has that id; selected_ takes the id either way.
  Select(selected_);
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) { selected_ = id; });
  connect(save, &QPushButton::clicked, this, &SymbologyDialog::Save);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SymbologyDialog::Select(int32_t control) {
  if (QAbstractButton* b = group_->button(control)) b->setChecked(true);
  selected_ = control;
}

void SymbologyDialog::Save() {
  // The settings are written to config.ini only when SaveSymbology returned a label, and only then
  // is the dialog accepted.
  label_ = SaveSymbology(ctx_.settings, selected_);
  if (label_) SaveEditorSettings(utf8(ctx_.folder), ctx_.settings);
  done(label_ ? QDialog::Accepted : QDialog::Rejected);
}

// ---------------------------------------------------------------- Input Source

void PortComboBox::showPopup() {
  // The signal is emitted before the list opens, so RefillPorts runs first and the list shown is
  // current.
  emit aboutToShowPopup();
  QComboBox::showPopup();
}

InputSourceDialog::InputSourceDialog(QWidget* parent, EditorContext& ctx) : CentredDialog(parent), ctx_(ctx) {
  setObjectName(QString::number(kInputSourceDialog));
  setWindowTitle(QStringLiteral("Input Source"));
  com_ = new QCheckBox(QStringLiteral("COM"), this);
  com_->setObjectName(QString::number(kComCheckBox));
  ports_ = new PortComboBox(this);
  ports_->setObjectName(QString::number(kComPortCombo));
  bauds_ = new QComboBox(this);
  bauds_->setObjectName(QString::number(kBaudRateCombo));
  QPushButton* ok = button(this, QStringLiteral("OK"), kButtonOk);
  QPushButton* cancel = button(this, QStringLiteral("Cancel"), kButtonCancel);
  ok->setDefault(true);

  auto* frame = new QGroupBox(QStringLiteral("Live scanner input"), this);
  auto* grid = new QGridLayout(frame);
  grid->addWidget(com_, 0, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("COM Port:"), frame), 1, 0);
  grid->addWidget(ports_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Baud Rate:"), frame), 2, 0);
  grid->addWidget(bauds_, 2, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(frame);
  all->addLayout(row);

  // The ports are filled before the check box is set, so the no-port test below can look at the
  // list.
  RefillPorts();
  const ListChoice bauds = FillBaudList(ctx_.settings.baud);
  for (const std::string& b : bauds.entries) bauds_->addItem(QString::fromStdString(b));
  bauds_->setCurrentIndex(bauds.selected);
  com_->setChecked(ctx_.settings.live_input != 0);
  // No port means one empty entry or none at all (itemText(0) on an empty list is empty); the COM
  // box is then cleared even when the settings have it on.
  if (com_->isChecked() && ports_->count() <= 1 && ports_->itemText(0).isEmpty()) com_->setChecked(false);
  FollowCheckBox();

  connect(ports_, &PortComboBox::aboutToShowPopup, this, &InputSourceDialog::RefillPorts);
  connect(com_, &QCheckBox::clicked, this, &InputSourceDialog::ComClicked);
  connect(ok, &QPushButton::clicked, this, &InputSourceDialog::Ok);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void InputSourceDialog::RefillPorts() {
  // The list comes from the system's serial ports, with the configured port preselected.
  const ListChoice ports = ListComPorts(kv::list_serial_ports(), ctx_.settings.com_port);
  ports_->clear();
  for (const std::string& p : ports.entries) ports_->addItem(QString::fromStdString(p));
  ports_->setCurrentIndex(ports.selected);
}

void InputSourceDialog::FollowCheckBox() {
  ports_->setEnabled(com_->isChecked());
  bauds_->setEnabled(com_->isChecked());
}

void InputSourceDialog::ComClicked() {
  // The list is refreshed first, so a port plugged in after opening counts; if it is checked and
  // no port is found, the click is undone and a message explains why.
  RefillPorts();
  if (com_->isChecked() && ports_->count() <= 1 && ports_->itemText(0).isEmpty()) {
    com_->setChecked(false);
    FollowCheckBox();
    ctx_.host.Box("No available COM Port.", kTitle, BoxButtons::kOk, BoxIcon::kError);
    return;
  }
  FollowCheckBox();
}

void InputSourceDialog::Ok() {
  // Stores the choice even when COM is unchecked, then writes the settings before closing.
  StoreInputSource(ctx_.settings, com_->isChecked(), utf8(ports_->currentText()), utf8(bauds_->currentText()));
  SaveEditorSettings(utf8(ctx_.folder), ctx_.settings);
  accept();
}

// ---------------------------------------------------------------- scanner family

ScannerFamilyDialog::ScannerFamilyDialog(QWidget* parent, bool oem) : CentredDialog(parent) {
  setObjectName(QString::number(oem ? kScannerFamilyDialogOem : kScannerFamilyDialog));
  setWindowTitle(oem ? QStringLiteral("Packager") : QStringLiteral("Editor"));
  one_d_ = new QRadioButton(QStringLiteral("1D Scanners"), this);
  one_d_->setObjectName(QString::number(kOneDScannersRadio));
  auto* two_d = new QRadioButton(QStringLiteral("2D Scanners"), this);
  two_d->setObjectName(QString::number(kTwoDScannersRadio));
  // 1D is the default choice.
  one_d_->setChecked(true);
  auto* one_note = new QLabel(oem ? QStringLiteral("(ORV 754 & 72x Series)") : QStringLiteral("(Kestravon F, L & FM Series)"), this);
  auto* two_note = new QLabel(oem ? QStringLiteral("(ORV 52x & 58x Series)") : QStringLiteral("(Kestravon A & FA Series)"), this);
  QPushButton* ok = button(this, QStringLiteral("OK"), kButtonOk);
  QPushButton* cancel = button(this, QStringLiteral("Cancel"), kButtonCancel);
  ok->setDefault(true);
  auto* grid = new QGridLayout;
  grid->addWidget(one_d_, 0, 0);
  grid->addWidget(one_note, 0, 1);
  grid->addWidget(two_d, 1, 0);
  grid->addWidget(two_note, 1, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  auto* all = new QVBoxLayout(this);
  all->addLayout(grid);
  all->addLayout(row);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ScannerFamilyDialog::done(int r) {
  // Every close passes through done, so the choice is 1 or 2 only on accept and 0 for cancel,
  // Escape or the close button.
  choice_ = r == QDialog::Accepted ? (one_d_->isChecked() ? 1 : 2) : 0;
  QDialog::done(r);
}

}  // namespace kv::editor
