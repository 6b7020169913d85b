#pragma once

#include <QFont>
#include <QPlainTextEdit>
#include <QString>

namespace commdialogs {

// The dialogs' multi-line text box. Its text separates lines with CR LF, as
// the texts the engine sends and receives do. MaxLength (0: none) bounds what
// the user types or pastes, in characters (a line break counts once); text set
// by the window itself is taken whole, as a text box's own text was.
class TextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    TextBox(QWidget* parent, const char* name, const QRect& twips, const QFont& font, bool border);

    QString Text() const;
    void SetText(const QString& text);
    int MaxLength() const { return m_MaxLength; }
    void SetMaxLength(int characters) { m_MaxLength = characters; }

    // A font of the dialogs: "Times New Roman" at the size, bold and italic as asked.
    static QFont TimesNewRoman(double points, bool bold, bool italic);

private:
    void Bound();
    int Length() const;

    int m_MaxLength = 0;
    // The length after the last change.
    int m_Length = 0;
    bool m_Setting = false;
};

// The text with leading and trailing blanks removed (blanks only: tabs and
// line breaks stay).
QString TrimBlanks(const QString& text);

}  // namespace commdialogs
