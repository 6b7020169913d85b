/*
 * Shows the engine's status as a rich-text page in a text box that fills the widget;
 * RefreshContent reads the status afresh and replaces the page, and a resize only refits the box.
 */
#include "orvane/shell/frmStatus.h"

#include "PageTextBox.h"
#include "orvane/shell/PageFacts.h"
#include "orvane/shell/Twips.h"

frmStatus::frmStatus(engine::EngineRef<corvexapi::ICorvex> corvex, QWidget* parent)
    : QWidget(parent), ctrlTextBox(PageTextBox(*this)), m_Corvex(std::move(corvex))
{
    setObjectName(QStringLiteral("frmStatus"));
}

void frmStatus::RefreshContent()
{
    m_PageRTF = PageDocument::Status(PageDocument::ReadStatus(m_Corvex), MainModule::g_ColorText);
    ctrlTextBox->SetTextRTF(m_PageRTF);
}

void frmStatus::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitTextBox();
}

void frmStatus::FitTextBox()
{
    ctrlTextBox->setGeometry(contentsRect());
    // The margin is in twips and falls 100 short of the box's width.
    ctrlTextBox->SetRightMargin(orvane::PixelsToTwips(contentsRect().width()) - 100);
}
