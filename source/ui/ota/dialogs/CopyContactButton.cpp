#include "CopyContactButton.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {
QPixmap sheets(const QColor& colour)
{
    // Drawn at twice the size for high-density screens.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 2.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(10, 3, 18, 20), 3, 3);
    painter.setBrush(QColor(0x47, 0x47, 0x47));
    painter.drawRoundedRect(QRectF(4, 9, 18, 20), 3, 3);
    return pixmap;
}
} // namespace

QPushButton* makeCopyContactButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("copyContactBtn"));
    button->setFixedSize(16, 16);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0px; }"));
    QIcon icon;
    icon.addPixmap(sheets(QColor(0xCC, 0xCC, 0xCC)), QIcon::Normal);
    icon.addPixmap(sheets(QColor(0xFF, 0xFF, 0xFF)), QIcon::Active);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    return button;
}
