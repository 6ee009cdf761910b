// The rich-text box's RTF (its TextRTF and what Save writes). The output
// depends only on the document's content and formats, and reading it back
// gives a document that writes the same text again.
#pragma once
#include <QString>
#include <string>

class QTextDocument;

namespace docuvio {

std::string write_rtf(const QTextDocument& doc);

// The document as plain text: paragraphs, table cells and line breaks
// separated by '\n', pictures left out.
QString plain_text(const QTextDocument& doc);

}  // namespace docuvio
