/*
 * Builds complete RTF documents for short notices: a large centred heading above a smaller centred
 * message. Information, Error and Titled differ in heading, colour and ending, and all go through
 * Build, which starts with Head and escapes the caller's strings.
 */
#include "orvane/shell/NoticeDocument.h"

#include "orvane/controls/RtfEscape.h"

QString NoticeDocument::Head(HeadColor color)
{
    // The colour table opens with an empty entry for the default colour, so this one is entry 1,
    // which \cf1 selects; \cf0 in Build goes back to the default.
    const QString colour = color == HeadColor::Navy ? QStringLiteral("\\red0\\green0\\blue128;")
                                                    : QStringLiteral("\\red255\\green0\\blue0;");
    return QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 "
                          "Times New Roman;}}{\\colortbl ;") +
           colour + QStringLiteral("}\\viewkind4\\uc1\\pard\\qc\\cf1\\b\\i\\f0\\fs40 ");
}

QString NoticeDocument::Build(HeadColor color, const QString& heading, const QString& text, Ending ending)
{
    // Both endings carry the brace that closes the group Head opened.
    const QString tail = ending == Ending::Spaced ? QStringLiteral("\\par\\pard\\ul\\fs40\\par\\ulnone\\b0\\i0\\fs24\\par}")
                                                  : QStringLiteral("\\b0\\i0\\par}");
    return Head(color) + RtfEscape(heading) + QStringLiteral("\\cf0\\ul\\par\\pard\\ulnone\\fs24\\par\\pard\\qc ") +
           RtfEscape(text) + tail;
}

QString NoticeDocument::Information(const QString& message)
{
    return Build(HeadColor::Navy, QStringLiteral("Information!"), message, Ending::Spaced);
}

QString NoticeDocument::Error(const QString& message)
{
    return Build(HeadColor::Red, QStringLiteral("Error!"), message, Ending::Short);
}

QString NoticeDocument::Titled(const QString& title, const QString& message)
{
    return Build(HeadColor::Navy, title, message, Ending::Short);
}
