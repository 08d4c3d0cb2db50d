/*
 * Wraps the shared section title helpers in a button at level 1 and reports mouse presses and
 * changes of the chosen state.
 */
#include "FirstTitleWidget.h"

#include "NlTipButton.h"

#include <QLabel>
#include <QStyle>

FirstTitleWidget::FirstTitleWidget(QWidget* parent, bool withHelp)
    : QPushButton(parent)
{
    m_parts = buildSectionTitle(this, 1, withHelp);
}

void FirstTitleWidget::setChoose(bool value)
{
    if (value == m_choose) {
        return;
    }
    m_choose = value;
    setSectionArrowChosen(m_parts, 1, value);
    emit chooseChanged();
    // Polishing again makes Qt re-evaluate style sheet rules, which it does not do by itself when
    // a property changes.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void FirstTitleWidget::setArrowDisabled(bool disabled)
{
    setSectionArrowDisabled(m_parts, 1, disabled);
}

void FirstTitleWidget::setTitle(const QString& title)
{
    m_parts.title->setText(title);
}

void FirstTitleWidget::setHelpTip(const QString& title, const QString& text, const QString& linkText, int width)
{
    if (m_parts.help) {
        m_parts.help->setTipContent(title, text, linkText, width);
    }
}

// Fires on press, and the base class is not called, so a mouse click does not emit clicked.
void FirstTitleWidget::mousePressEvent(QMouseEvent*)
{
    emit widgetTriggered();
}
