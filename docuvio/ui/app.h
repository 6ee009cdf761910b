// The program: the hidden document window, the preview window over it, and
// Qt's dialogs behind the seam.
#pragma once
#include <QString>
#include <QStringList>

namespace docuvio {

// The command line as the viewer reads it: the arguments joined by blanks.
QString join_arguments(const QStringList& arguments);

// Runs Docuvio; answers the exit status.
int run_docuvio(int argc, char** argv);

}  // namespace docuvio
