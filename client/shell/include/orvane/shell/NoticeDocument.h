#pragma once

#include <QString>

// The rich-text notices of the client's dialogs: a centred bold italic heading
// at 20 points in navy or red over centred bold italic text at 12 points. The
// message box, the wait-for-answer dialog and the upgrade offer build theirs
// here. Every text placed in a notice goes through RtfEscape, so that names
// and texts from the engine or from other users cannot change the document;
// plain ASCII text comes out unchanged.
class NoticeDocument {
public:
    enum class HeadColor { Navy, Red };
    // Short: the text ends the document. Spaced: two empty lines follow it,
    // the first at 20 points (the information document and the upgrade offer).
    enum class Ending { Short, Spaced };

    // The document head up to where the heading's text begins.
    static QString Head(HeadColor color);
    static QString Build(HeadColor color, const QString& heading, const QString& text, Ending ending);

    // "Information!" in navy, spaced.
    static QString Information(const QString& message);
    // "Error!" in red.
    static QString Error(const QString& message);
    // The caller's heading in navy.
    static QString Titled(const QString& title, const QString& message);
};
