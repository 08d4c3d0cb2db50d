/*
 * Stores the flag before it signals, so slots already read the new state, then polishes again
 * because style sheets test property selectors at that point.
 */
#include "SwitchButton.h"

#include <QStyle>

SwitchButton::SwitchButton(QWidget* parent)
    : QPushButton(parent)
{
}

bool SwitchButton::choose() const
{
    return m_choose;
}

void SwitchButton::setChoose(bool value)
{
    if (value == m_choose) {
        return;
    }
    m_choose = value;
    emit chooseChanged();
    style()->unpolish(this);
    style()->polish(this);
    update();
}
