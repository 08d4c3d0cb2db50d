/*
 * Shows a checkable-looking text button made of three child labels instead of the button's own
 * text. The choose flag is the one state: setChoose() stores it, lets applyLook() pick one of two
 * style sheets for each label, emits the change and then polishes the button itself. A click alone
 * changes nothing here.
 */
#include "SwitchIconButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace {

// Both text sheets use the same grey for :disabled, so a disabled button does not show in its text
// whether it is chosen.
const char* const kTextSheet =
    "QLabel{border: null; background-color: transparent; color: #FFFFFF; font-size: 16px;}"
    "QLabel:disabled{border: null; background-color: transparent; color: #858585; font-size: 16px;}";
const char* const kTextChosenSheet =
    "QLabel{border: null; background-color: transparent; color: #E64545; font-size: 16px;}"
    "QLabel:disabled{border: null; background-color: transparent; color: #858585; font-size: 16px;}";
// The unchosen marker is transparent rather than hidden, so it keeps its place and the text does
// not shift.
const char* const kMarkerSheet = "QLabel{background-color: transparent; border-radius:2px}";
const char* const kMarkerChosenSheet = "QLabel{background-color: #E64545; border-radius:2px}";
const char* const kSideBarSheet = "QLabel{background:#3d3d3d;}";
const char* const kSideBarChosenSheet =
    "QLabel{ background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,"
    " stop: 0 #3d3d3d, stop: 0.5 #E64545, stop: 1 #3d3d3d); }";

} // namespace

SwitchIconButton::SwitchIconButton(QWidget* parent)
    : QPushButton(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_textLabel = new QLabel(this);
    m_markerLabel = new QLabel(this);
    m_markerLabel->setFixedSize(4, 4);
    m_sideBar = new QLabel(this);
    m_sideBar->setFixedWidth(4);
    applyLook();
    m_markerLabel->show();

    layout->addStretch();
    layout->addWidget(m_markerLabel);
    layout->addSpacing(8);
    layout->addWidget(m_textLabel);
    layout->addSpacing(8);
    layout->addWidget(m_sideBar);
}

bool SwitchIconButton::choose() const
{
    return m_choose;
}

void SwitchIconButton::setChoose(bool value)
{
    if (value == m_choose) {
        return;
    }
    m_choose = value;
    applyLook();
    m_markerLabel->show();
    emit chooseChanged();
    style()->unpolish(this);
    style()->polish(this);
    update();
}

// QPushButton's setText() is not virtual, so a call through a base pointer sets the button's own
// text and not this label.
void SwitchIconButton::setText(const QString& text)
{
    m_textLabel->setText(text);
}

void SwitchIconButton::applyLook()
{
    m_textLabel->setStyleSheet(QString::fromLatin1(m_choose ? kTextChosenSheet : kTextSheet));
    m_markerLabel->setStyleSheet(QString::fromLatin1(m_choose ? kMarkerChosenSheet : kMarkerSheet));
    m_sideBar->setStyleSheet(QString::fromLatin1(m_choose ? kSideBarChosenSheet : kSideBarSheet));
}
