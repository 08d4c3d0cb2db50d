#include "SecondTitleWidget.h"

#include "NlTipButton.h"

#include <QLabel>
#include <QStyle>

SecondTitleWidget::SecondTitleWidget(QWidget* parent, bool withHelp)
    : QWidget(parent)
    , m_withHelp(withHelp)
{
    m_parts = buildSectionTitle(this, 2, withHelp);
}

void SecondTitleWidget::setChoose(bool value)
{
    if (value == m_choose) {
        return;
    }
    m_choose = value;
    const SectionTitleLook look = sectionTitleLook(2);
    m_parts.arrow->setStyleSheet(sectionArrowStyle(value ? look.arrowClosed : look.arrowOpen));
    emit chooseChanged();
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void SecondTitleWidget::setArrowDisabled(bool disabled)
{
    const SectionTitleLook look = sectionTitleLook(2);
    m_parts.arrow->setStyleSheet(sectionArrowStyle(disabled ? look.arrowDisabled : look.arrowEnabled));
    if (m_parts.grid) {
        m_parts.grid->setStyleSheet(disabled ? look.gridDisabledStyle : look.gridEnabledStyle);
    }
}

void SecondTitleWidget::setTitle(const QString& title)
{
    m_parts.title->setText(title);
}

void SecondTitleWidget::setHelpTip(const QString& title, const QString& text, const QString& linkText, int width)
{
    if (m_parts.help) {
        m_parts.help->setTipContent(title, text, linkText, width);
    }
}

void SecondTitleWidget::mousePressEvent(QMouseEvent*)
{
    emit widgetTriggered();
}

bool SecondTitleWidget::eventFilter(QObject* watched, QEvent* event)
{
    return QObject::eventFilter(watched, event);
}
