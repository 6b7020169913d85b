#pragma once

#include <QString>

class QTextDocument;

// Replaces the content of `document` with what the RTF text shows: one block per
// paragraph with its alignment, and character formats for bold, italic,
// underline, size, font and colour. The automatic colour leaves the foreground
// unset, so the view's text colour applies. Text that is not RTF is shown as
// plain text.
void FillTextDocument(QTextDocument& document, const QString& rtf);
