// What the Qt programs' dialogs share: message boxes with the suite's own
// icon for each kind of message (data/ART.md), as plenzo's boxes show them,
// the folder a file dialog opens in, and the extension a Save dialog adds.
#pragma once
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace kv::qtapp {

// The kinds of message a box tells.
enum class MessageKind { kNone, kError, kWarning, kQuestion, kInformation };

// The suite's icon of a kind of message (null for kNone).
QPixmap message_icon(MessageKind kind);

// Shows a modal box with `caption`, `text` and `buttons`, and the suite's
// icon of `kind` where the style would put its stock one; the buttons carry
// their words only. `default_button` (one of `buttons`) is the one Enter
// presses; NoButton leaves it to Qt (the first that accepts). Answers the
// button clicked; NoButton when the box was closed another way.
QMessageBox::StandardButton message_box(QWidget* parent, MessageKind kind, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton default_button = QMessageBox::NoButton);

// The folder a file dialog opens in when the program names none, chosen as
// the system's own file dialogs do: the current folder when it holds files of
// the dialog's `patterns` ("*.ds1"), else the user's documents folder, else
// the home folder. The current folder is most often the install folder,
// where no file of the user's belongs.
QString start_folder(const QStringList& patterns);

// The extension of the file type `filter`, as a Save dialog adds it: the
// first of its patterns that names one ("Data Script (*.ds2)" or "*.ds2;*.ssc"
// give "ds2"); empty for a type of any name ("*", "*.*").
QString filter_extension(const QString& filter);

// Makes the Save dialog `dialog` (its file types set) give back a name typed
// without any extension with that of the file type chosen: "k1script" under
// "Data Script (*.ds2)" comes back "k1script.ds2". A name with an extension
// stays as typed ("k1script.ds2", "notes.txt"), as the system's own dialogs
// did it, so a type the program tells by its extension stays the user's
// choice. It follows the file type the user picks, and the dialog asks
// before replacing a file under the completed name.
void add_filter_extension(QFileDialog& dialog);

}  // namespace kv::qtapp
