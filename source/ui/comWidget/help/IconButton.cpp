/*
 * Builds a row of two labels, one for the text and one for the picture, and changes their look
 * through style sheets. Entering and leaving the widget both go through applyLook, which rewrites
 * both sheets from the stored colours and paths. The font size and the underline flag are shared
 * state that applyLook reads each time, so they survive a hover.
 */
#include "IconButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

IconButton::IconButton(const QString& name, const QString& text, const QString& normalColour,
                       const QString& hoverColour, const QString& thirdColour, const QString& normalIcon,
                       const QString& hoverIcon, const QString& thirdIcon, QWidget* parent, bool iconFirst)
    : QWidget(parent)
    , m_name(name)
    , m_text(text)
    , m_normalColour(normalColour)
    , m_hoverColour(hoverColour)
    , m_thirdColour(thirdColour)
    , m_normalIcon(normalIcon)
    , m_hoverIcon(hoverIcon)
    , m_thirdIcon(thirdIcon)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName(QStringLiteral("%1Label").arg(m_name));
    m_textLabel->setText(m_text);
    m_textLabel->setStyleSheet(textStyle(m_normalColour, m_size, false));

    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("%1Icon").arg(m_name));
    // m_size serves as both the icon edge and the font size here, 23 px for each; afterwards
    // setIconSize and setFontSize change them independently.
    m_iconLabel->setFixedSize(m_size, m_size);
    m_iconLabel->setStyleSheet(iconStyle(m_normalIcon));

    if (iconFirst) {
        layout->addWidget(m_iconLabel);
        layout->addWidget(m_textLabel);
    } else {
        layout->addWidget(m_textLabel);
        layout->addWidget(m_iconLabel);
    }
    // The stretch takes up spare width, so picture and text stay together at the left.
    layout->addStretch();
}

QString IconButton::textStyle(const QString& colour, int px, bool underline)
{
    if (underline) {
        return QStringLiteral("QLabel{text-decoration:underline; border: null; background-color: transparent; "
                              "color: %1; font-size: %2px;}")
            .arg(colour)
            .arg(px);
    }
    return QStringLiteral("QLabel{border: null; background-color: transparent; color: %1; font-size: %2px;}")
        .arg(colour)
        .arg(px);
}

// A border-image is scaled to the label's rectangle, which is why setIconSize only has to resize
// the label and leaves the style sheet alone.
QString IconButton::iconStyle(const QString& iconPath)
{
    return QStringLiteral("QLabel{background-color: transparent; border-image: url(%1);}").arg(iconPath);
}

void IconButton::setIconSize(int edge)
{
    m_iconLabel->setFixedSize(edge, edge);
}

void IconButton::setFontSize(int px)
{
    m_size = px;
    m_textLabel->setStyleSheet(textStyle(m_normalColour, m_size, false));
}

void IconButton::setText(const QString& text)
{
    m_text = text;
    m_textLabel->setText(text);
}

void IconButton::setUnderline(bool underline)
{
    m_underline = underline;
    if (m_underline && m_textLabel) {
        m_textLabel->setStyleSheet(textStyle(m_normalColour, m_size, true));
    }
}

// Replaces both sheets whole; a style that an owner sets on either label lasts only until the next
// enter or leave.
void IconButton::applyLook(const QString& colour, const QString& icon)
{
    m_textLabel->setStyleSheet(textStyle(colour, m_size, m_underline));
    m_iconLabel->setStyleSheet(iconStyle(icon));
}

void IconButton::enterEvent(QEvent* event)
{
    applyLook(m_hoverColour, m_hoverIcon);
    QWidget::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event)
{
    applyLook(m_normalColour, m_normalIcon);
    QWidget::leaveEvent(event);
}

// Other buttons are swallowed without a signal, since the base handler, which would ignore the
// event, is not called.
void IconButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit sigClicked();
    }
}
