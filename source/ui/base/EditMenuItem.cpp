/*
 * Builds a one-label menu row and switches its look by replacing the label's style sheet. The row
 * handles no mouse events itself, so hover changes reach it through enterHover and leaveHover.
 * Both check the enabled and hover flags first, which keeps repeated calls from setting the same
 * sheet again.
 */
#include "EditMenuItem.h"

#include <QHBoxLayout>
#include <QLabel>

EditMenuItem::EditMenuItem(const QString& text, bool dark, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_dark(dark)
{
    setObjectName(QStringLiteral("editContentLabel"));
    // Tracking delivers mouse moves while no button is held. Child widgets do not inherit it, so
    // the label gets its own call below.
    setMouseTracking(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(text, this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setMouseTracking(true);
    m_label->setStyleSheet(dark ? QStringLiteral("QLabel {color: #FFFFFF; font-size:14px; background-color: #3D3D3D;}")
                                : QStringLiteral("QLabel {color: #FFFFFF; font-size:14px; background-color: #555555;}"));
    layout->addWidget(m_label);
}

QString EditMenuItem::leaveStyle() const
{
    return QStringLiteral("QLabel {color: #FFFFFF; font-size:14px; border-radius: 4px;background-color: %1;}")
        .arg(m_dark ? QStringLiteral("#3D3D3D") : QStringLiteral("#555555"));
}

// A disabled row returns before the flag changes, so its greyed look stays.
void EditMenuItem::enterHover()
{
    if (!m_enabled || m_hovered) {
        return;
    }
    m_hovered = true;
    m_label->setStyleSheet(QStringLiteral("QWidget{ border: null; border-radius: 4px; background-color: #333333;}"));
}

void EditMenuItem::leaveHover()
{
    if (!m_enabled || !m_hovered) {
        return;
    }
    m_hovered = false;
    m_label->setStyleSheet(leaveStyle());
}

// Enabling brings back the resting background for the dark or light variant, so a row that was
// greyed looks normal again.
void EditMenuItem::setItemEnabled(bool enabled)
{
    m_enabled = enabled;
    m_label->setStyleSheet(enabled ? leaveStyle()
                                   : QStringLiteral("QLabel {color: #666666; font-size:14px; border-radius: 4px;"
                                                    "background-color: transparent;}"));
}

void EditMenuItem::setText(const QString& text)
{
    m_label->setText(text);
}

void EditMenuItem::setSelectedStyle()
{
    setStyleSheet(QStringLiteral("QWidget{ border: null; border-radius: 4px; background-color: #FF5557;}"));
}
