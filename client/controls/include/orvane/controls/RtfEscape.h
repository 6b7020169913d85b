#pragma once

#include <QString>

// Makes any text safe to place inside the client's RTF documents: backslash and
// braces are escaped, tabs and line breaks become \tab and \line, other control
// characters are dropped, and every character beyond ASCII is written as \uN
// with '?' as its one-character fallback (the documents declare \uc1). Names,
// subjects and messages from the engine or from other users go through this, so
// that they can never change the document around them.
QString RtfEscape(const QString& text);
