/*
 * Draws one menu row whose label switches between a resting and a red style sheet. The widget
 * handles no mouse events itself: the owner calls hoverEnter() and hoverLeave(), and a flag makes
 * repeated calls cheap.
 */
#include "StartMenuItem.h"

#include <QHBoxLayout>
#include <QLabel>

StartMenuItem::StartMenuItem(const QString& text, bool darkBackground, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_dark(darkBackground)
{
    setMouseTracking(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 8, 4, 8);
    m_label = new QLabel(text, this);
    // Tracking is set per widget, so the label that covers the row needs it as well as the row.
    m_label->setMouseTracking(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(restingStyle());
    layout->addWidget(m_label);
}

QString StartMenuItem::restingStyle() const
{
    return m_dark ? QStringLiteral("QLabel {color: #FFFFFF; font-size:14px; background-color: #3D3D3D;}")
                  : QStringLiteral("QLabel {color: #FFFFFF; font-size:14px; background-color: #555555;}");
}

void StartMenuItem::setItemEnabled(bool enabled)
{
    m_itemEnabled = enabled;
    m_label->setStyleSheet(restingStyle());
}

void StartMenuItem::hoverEnter()
{
    // The flag starts set, so a first call has no effect until hoverLeave() has cleared it. A
    // disabled item ignores both hover calls and keeps its flag.
    if (!m_itemEnabled || m_hovered) {
        return;
    }
    m_hovered = true;
    m_label->setStyleSheet(
        QStringLiteral("QWidget { color: #FFFFFF; font-size:14px; background-color: #FF5558; border-radius: 2px;}"));
}

void StartMenuItem::hoverLeave()
{
    if (!m_itemEnabled || !m_hovered) {
        return;
    }
    m_hovered = false;
    m_label->setStyleSheet(restingStyle());
}

void StartMenuItem::setText(const QString& text)
{
    m_text = text;
    if (m_label) {
        m_label->setText(text);
    }
}
