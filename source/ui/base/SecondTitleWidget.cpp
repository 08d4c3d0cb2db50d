/*
 * Runs a second-level section title row: the shared builder creates its labels, and the setters
 * hand the parts back with the same level 2, so the pictures stay those of that level.
 */
#include "SecondTitleWidget.h"

#include "NlTipButton.h"

#include <QLabel>
#include <QStyle>

SecondTitleWidget::SecondTitleWidget(QWidget* parent, bool withHelp)
    : QWidget(parent)
{
    m_parts = buildSectionTitle(this, 2, withHelp);
}

void SecondTitleWidget::setChoose(bool value)
{
    if (value == m_choose) {
        return;
    }
    m_choose = value;
    setSectionArrowChosen(m_parts, 2, value);
    emit chooseChanged();
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void SecondTitleWidget::setArrowDisabled(bool disabled)
{
    setSectionArrowDisabled(m_parts, 2, disabled);
}

void SecondTitleWidget::setTitle(const QString& title)
{
    m_parts.title->setText(title);
}

void SecondTitleWidget::setHelpTip(const QString& title, const QString& text, const QString& linkText, int width)
{
    // The help button exists only in a row built withHelp; otherwise the call does nothing.
    if (m_parts.help) {
        m_parts.help->setTipContent(title, text, linkText, width);
    }
}

void SecondTitleWidget::mousePressEvent(QMouseEvent*)
{
    emit widgetTriggered();
}
