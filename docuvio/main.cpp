// Docuvio, the programming-sheet viewer.
#include "docuvio/ui/app.h"

int main(int argc, char** argv) { return docuvio::run_docuvio(argc, argv); }
