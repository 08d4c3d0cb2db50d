/*
 * Paints one translated word turned a quarter clockwise; the stored text is the untranslated
 * source string, looked up at each paint, so a language change needs only a repaint.
 */
#include "WordDisplay.h"

#include "DistanceGaugeRules.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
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
    const QByteArray source = m_text.toUtf8();
    const QString text = QCoreApplication::translate("WordDisplay", source.constData());
    QFont font(QStringLiteral("Source Han Sans CN Medium"));
    font.setPixelSize(14);
    // Smaller only where the whole word would not fit its row and column.
    const QFontMetrics at14(font);
    // The word runs downwards, so its length is held against the widget's height and its line
    // height against the widget's width.
    font.setPixelSize(gaugerules::wordPixelSize(at14.horizontalAdvance(text), at14.height(), height(), width()));
    painter.setFont(font);
    painter.setPen(QColor(0xEE, 0xEE, 0xEE));
    // With the origin at the top right corner, the turn sends a point (x, y) to (width - y, x), so
    // the rectangle below covers the widget.
    painter.translate(width(), 0);
    painter.rotate(90);
    painter.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, text);
}
