#include "FirstTitleWidget.h"

#include "NlTipButton.h"

#include <QLabel>
#include <QStyle>

FirstTitleWidget::FirstTitleWidget(QWidget* parent, bool withHelp)
    : QPushButton(parent)
    , m_withHelp(withHelp)
{
    m_parts = buildSectionTitle(this, 1, withHelp);
}

void FirstTitleWidget::setChoose(bool value)
{
    if (value == m_choose) {
        return;
    }
    m_choose = value;
    const SectionTitleLook look = sectionTitleLook(1);
    m_parts.arrow->setStyleSheet(sectionArrowStyle(value ? look.arrowClosed : look.arrowOpen));
    emit chooseChanged();
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void FirstTitleWidget::setArrowDisabled(bool disabled)
{
    const SectionTitleLook look = sectionTitleLook(1);
    m_parts.arrow->setStyleSheet(sectionArrowStyle(disabled ? look.arrowDisabled : look.arrowEnabled));
    if (m_parts.grid) {
        m_parts.grid->setStyleSheet(disabled ? look.gridDisabledStyle : look.gridEnabledStyle);
    }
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

void FirstTitleWidget::mousePressEvent(QMouseEvent*)
{
    emit widgetTriggered();
}

bool FirstTitleWidget::eventFilter(QObject* watched, QEvent* event)
{
    return QObject::eventFilter(watched, event);
}
