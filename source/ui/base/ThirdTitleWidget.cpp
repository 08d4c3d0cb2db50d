/*
 * Runs a third-level section title row: the shared builder makes the labels, and each setter
 * passes the parts back with level 3.
 */
#include "ThirdTitleWidget.h"

#include "NlTipButton.h"

#include <QLabel>
#include <QStyle>

ThirdTitleWidget::ThirdTitleWidget(QWidget* parent, bool withHelp)
    : QWidget(parent)
{
    m_parts = buildSectionTitle(this, 3, withHelp);
}

void ThirdTitleWidget::setChoose(bool value)
{
    if (value == m_choose) {
        return;
    }
    m_choose = value;
    setSectionArrowChosen(m_parts, 3, value);
    // Slots run here already see the new flag and arrow; the button's style sheet selectors follow
    // only after the polish below.
    emit chooseChanged();
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void ThirdTitleWidget::setArrowDisabled(bool disabled)
{
    setSectionArrowDisabled(m_parts, 3, disabled);
}

void ThirdTitleWidget::setTitle(const QString& title)
{
    m_parts.title->setText(title);
}

void ThirdTitleWidget::setHelpTip(const QString& title, const QString& text, const QString& linkText, int width)
{
    // Without withHelp there is no button, and the text is dropped.
    if (m_parts.help) {
        m_parts.help->setTipContent(title, text, linkText, width);
    }
}

void ThirdTitleWidget::mousePressEvent(QMouseEvent*)
{
    emit widgetTriggered();
}
