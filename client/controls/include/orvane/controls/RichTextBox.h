#pragma once

#include <QString>
#include <QTextEdit>

// The read-only rich-text box of the client's notices, pages and cards and of
// the updater window. Its content is set as RTF text (`TextRTF`), the dialect
// that the windows build as strings; see RtfReader for what is understood.
class RichTextBox : public QTextEdit {
    Q_OBJECT
public:
    explicit RichTextBox(QWidget* parent = nullptr);

    // The RTF text last assigned; assigning replaces the shown document.
    QString TextRTF() const { return m_TextRTF; }
    void SetTextRTF(const QString& rtf);

    // The shown text without formatting, paragraphs separated by '\n'.
    QString Text() const;

    // Background as a window-layout colour value (0x00BBGGRR or a system colour).
    quint32 BackColor() const { return m_BackColor; }
    void SetBackColor(quint32 color);

    // Width in twips at which lines wrap; 0 wraps at the box's own width.
    int RightMargin() const { return m_RightMargin; }
    void SetRightMargin(int twips);

private:
    void ApplyLayout();

    QString m_TextRTF;
    quint32 m_BackColor = 0x80000005;  // system window colour
    int m_RightMargin = 0;
};
