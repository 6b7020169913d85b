/*
 * Builds an RTF card from the user object it is given, keeps the text in m_PageRTF and shows it in
 * a text box that fills the page after each resize.
 */
#include "orvane/shell/frmCurrentUser.h"

#include "PageTextBox.h"
#include "orvane/shell/PageFacts.h"

frmCurrentUser::frmCurrentUser(QWidget* parent) : QWidget(parent), ctrlTextBox(PageTextBox(*this))
{
    setObjectName(QStringLiteral("frmCurrentUser"));
}

void frmCurrentUser::ShowUser(const engine::EngineRef<corvexapi::IUserData>& vUser)
{
    m_PageRTF = PageDocument::Card(PageDocument::ReadUserCard(vUser), MainModule::g_ColorText);
    ctrlTextBox->SetTextRTF(m_PageRTF);
}

void frmCurrentUser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ctrlTextBox->setGeometry(contentsRect());
}
