/*
 * Puts an icon button over a small arrow button and lets both open one menu, the arrow through
 * Qt's instant popup and the icon through popupMenu(). Each triggered entry passes through one
 * slot, which remembers it and then signals it outwards. Entries keep the order of adding, and
 * setTexts() relies on it to rename them by position.
 */
#include "NlFunctionMenuItem.h"

#include "SwitchButton.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

NlFunctionMenuItem::NlFunctionMenuItem(const QString& name, const QString& toolTip, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_icon = new SwitchButton(this);
    m_icon->setObjectName(name);
    m_icon->setFixedSize(32, 32);
    m_icon->setToolTip(toolTip);
    layout->addWidget(m_icon, 0, Qt::AlignCenter);
    m_arrow = new QToolButton(this);
    m_arrow->setPopupMode(QToolButton::InstantPopup);
    m_arrow->setFixedSize(12, 9);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("languageMenu"));
    m_arrow->setMenu(m_menu);
    layout->addWidget(m_arrow, 0, Qt::AlignCenter);
    connect(m_icon, &QPushButton::clicked, this, &NlFunctionMenuItem::popupMenu);
}

void NlFunctionMenuItem::addActions(const QStringList& texts)
{
    for (const QString& text : texts) {
        auto* action = new QAction(text, m_menu);
        m_menu->addAction(action);
        m_actions.append(action);
        connect(action, SIGNAL(triggered()), this, SLOT(slotActionTrigged()));
    }
}

void NlFunctionMenuItem::setTexts(const QString& toolTip, const QStringList& texts)
{
    m_icon->setToolTip(toolTip);
    // With fewer texts than entries no entry is renamed, though the tool tip has already changed;
    // surplus texts are ignored.
    if (m_actions.isEmpty() || texts.size() < m_actions.size()) {
        return;
    }
    for (int i = 0; i < m_actions.size(); ++i) {
        m_actions.at(i)->setText(texts.at(i));
    }
}

void NlFunctionMenuItem::setArrowVisible(bool visible)
{
    m_arrow->setVisible(visible);
}

void NlFunctionMenuItem::slotActionTrigged()
{
    // sender() is only set while a signal is being delivered, so a plain direct call ends here.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action) {
        return;
    }
    m_last = action;
    emit sigActionTrigged(action);
}

void NlFunctionMenuItem::popupMenu()
{
    QScreen* screen = QGuiApplication::screenAt(mapToGlobal(QPoint(0, 0)));
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    // The icon's menu opens mid-screen: with a centre x of 959 and a 200 px wide menu, its left
    // edge is at 859.
    const QPoint c = screen->availableGeometry().center();
    m_menu->popup(QPoint(c.x() - m_menu->sizeHint().width() / 2, c.y()));
}
