// The About dialog the script tools share.
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor_window/window_functions.h"

namespace kv::window {

namespace {
// The dialog's own id and its OK button's, carried as object names.
constexpr int kAboutDialogId = 103;
constexpr int kOkButtonId = 1;
}  // namespace

// Builds a fixed layout: the picture top-aligned on the left, 12 pixels of space, the text centred
// vertically and taking any extra width, and a default OK button pushed to the right on a row
// below. The ids go into object names, so the dialog and its OK button can be found by those
// numbers.
AboutDialog::AboutDialog(QWidget* parent, const QString& title, const QString& text, const QPixmap& picture)
    : QDialog(parent) {
  setObjectName(QString::number(kAboutDialogId));
  setWindowTitle(title);
  auto* pic = new QLabel(this);
  pic->setObjectName("picture");
  pic->setPixmap(picture);
  auto* label = new QLabel(text, this);
  label->setObjectName("text");
  auto* ok = new QPushButton(tr("OK"), this);
  ok->setObjectName(QString::number(kOkButtonId));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { done(kOk); });
  auto* row = new QHBoxLayout;
  row->addWidget(pic, 0, Qt::AlignTop);
  row->addSpacing(12);
  row->addWidget(label, 1, Qt::AlignVCenter);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  auto* all = new QVBoxLayout(this);
  all->addLayout(row);
  all->addLayout(buttons);
  // Fixed at the layout's preferred size but never smaller than 280 by 110, so the dialog cannot
  // be resized.
  setFixedSize(sizeHint().expandedTo(QSize(280, 110)));
}

void AboutDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Runs after the base handler so the dialog is visible and CenterOverParent measures its frame,
  // not just its client size; without a parent it stays where it is.
  CenterOverParent(this);
}

// Escape, the close button and any other rejection end with kCancel (2) instead of QDialog's
// Rejected value, matching the value OK gives.
void AboutDialog::reject() { done(kCancel); }

}  // namespace kv::window
