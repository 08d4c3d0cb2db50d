#include "WordDisplay.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QPainter>

WordDisplay::WordDisplay(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

void WordDisplay::setText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    update();
}

void WordDisplay::setColor(const QColor& color)
{
    m_color = color;
}

void WordDisplay::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void WordDisplay::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    QFont font(QStringLiteral("Source Han Sans CN Medium"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QColor(0xEE, 0xEE, 0xEE));
    painter.translate(width(), 0);
    painter.rotate(90);
    const QByteArray source = m_text.toUtf8();
    painter.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter,
                     QCoreApplication::translate("WordDisplay", source.constData()));
}
