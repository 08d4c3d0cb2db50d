#include "ThirdTitleWidget.h"

#include "NlTipButton.h"

#include <QLabel>
#include <QStyle>

ThirdTitleWidget::ThirdTitleWidget(QWidget* parent, bool withHelp)
    : QWidget(parent)
    , m_withHelp(withHelp)
{
    m_parts = buildSectionTitle(this, 3, withHelp);
}

void ThirdTitleWidget::setChoose(bool value)
{
    if (value == m_choose) {
        return;
    }
    m_choose = value;
    const SectionTitleLook look = sectionTitleLook(3);
    m_parts.arrow->setStyleSheet(sectionArrowStyle(value ? look.arrowClosed : look.arrowOpen));
    emit chooseChanged();
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void ThirdTitleWidget::setArrowDisabled(bool disabled)
{
    const SectionTitleLook look = sectionTitleLook(3);
    m_parts.arrow->setStyleSheet(sectionArrowStyle(disabled ? look.arrowDisabled : look.arrowEnabled));
    if (m_parts.grid) {
        m_parts.grid->setStyleSheet(disabled ? look.gridDisabledStyle : look.gridEnabledStyle);
    }
}

void ThirdTitleWidget::setTitle(const QString& title)
{
    m_parts.title->setText(title);
}

void ThirdTitleWidget::setHelpTip(const QString& title, const QString& text, const QString& linkText, int width)
{
    if (m_parts.help) {
        m_parts.help->setTipContent(title, text, linkText, width);
    }
}

void ThirdTitleWidget::mousePressEvent(QMouseEvent*)
{
    emit widgetTriggered();
}

bool ThirdTitleWidget::eventFilter(QObject* watched, QEvent* event)
{
    return QObject::eventFilter(watched, event);
}
