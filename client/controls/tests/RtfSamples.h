/*
 * Builds the RTF inputs for the reader's tests by joining string fragments. The shared font table
 * opens the document group, a heading and a message follow, and each finished document adds the
 * closing brace itself. Messages and titles are inserted unescaped, so a backslash or brace in
 * them would be read as RTF.
 */
#pragma once

// RTF documents exactly as the client's windows build them.
#include <string>

namespace samples {

// Leaves the outer group open. It must stay above the constants built from it, which are
// initialised in order of definition.
inline const std::string kFontTable =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}}";

// Takes the entry without its semicolon; the leading one in the table reserves index 0 for the
// automatic colour.
inline std::string Head(const std::string& colorEntry) {
    return kFontTable + "{\\colortbl ;" + colorEntry + ";}\\viewkind4\\uc1\\pard\\qc\\cf1\\b\\i\\f0\\fs40 ";
}
inline const std::string kNavy = "\\red0\\green0\\blue128";
inline const std::string kRed = "\\red255\\green0\\blue0";
// \pard clears the centring, so the empty line is left-aligned and \qc has to be repeated for the
// message.
inline const std::string kHeadingEnd = "\\cf0\\ul\\par\\pard\\ulnone\\fs24\\par\\pard\\qc ";

// The \pard after the message makes both trailing empty lines left-aligned.
inline std::string InformationDocument(const std::string& message) {
    return Head(kNavy) + "Information!" + kHeadingEnd + message + "\\par\\pard\\ul\\fs40\\par\\ulnone\\b0\\i0\\fs24\\par}";
}
inline std::string ErrorDocument(const std::string& message) {
    return Head(kRed) + "Error!" + kHeadingEnd + message + "\\b0\\i0\\par}";
}
inline std::string TitledDocument(const std::string& title, const std::string& message) {
    return Head(kNavy) + title + kHeadingEnd + message + "\\b0\\i0\\par}";
}

// The status page of a contact-centre member who is not in the communication centre.
inline const std::string kStatusDocument =
    kFontTable + "{\\colortbl ;\\red0\\green0\\blue0;}\\viewkind4\\uc1\\pard\\cf1\\ul\\b\\i\\f0\\fs40 Ann Lee\\par"
    "\\ulnone\\fs24\\par\\b0\\i0 Site:\\b\\tab\\i\\tab\\tab zarno.example\\par"
    "\\b0\\i0 Gatekeeper:\\b\\i\\tab\\tab 10.0.0.1\\par"
    "\\b0\\i0 Logged In:\\b\\i\\tab\\tab Yes\\ul\\fs40\\par"
    "\\ulnone\\b0\\i0\\fs24"
    "\\ulnone\\b0\\i0\\fs24\\par\\ul\\fs28 Contact Center\\b\\i\\par"
    "\\ulnone\\b0\\i0\\fs24 Group:\\tab\\tab\\tab\\b\\i Contact Center Group 1\\par"
    "\\b0\\i0 Automatic Answer:\\tab\\b\\i No\\par"
    "\\b0\\i0 Available:\\tab\\tab\\b\\i Yes\\b0\\i0\\par\\par\\ul\\fs28"
    "}";

// The detail pane's card of a user message (abridged).
inline const std::string kItemCardDocument =
    kFontTable + "\\viewkind4\\uc1\\pard\\f0\\fs24 From:\\b\\tab\\tab\\i Ann Lee\\par"
    "\\b0\\i0 Subject:\\tab\\b\\i Hello\\par"
    "\\b0\\i0\\par Body text\\par}";

}  // namespace samples
