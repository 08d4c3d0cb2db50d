/*
 * Keeps the plain caption and derives the label's text from it: stacked when upright, unchanged
 * when rotated, where paintEvent turns the drawing instead. The mode follows the current language
 * at construction and on LanguageChange events.
 */
#include "CalibVLabel.h"

#include "CalibWidgetRules.h"
#include "LanguageMgr.h"

#include <QEvent>
#include <QPainter>

CalibVLabel::CalibVLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setVText(text);
    updateLanguageMode();
}

void CalibVLabel::setVText(const QString& text)
{
    m_plainText = text;
    setText(m_rotated ? m_plainText : calibwidgets::stackedText(m_plainText));
}

void CalibVLabel::setRotated(bool rotated)
{
    if (rotated == m_rotated) {
        return;
    }
    m_rotated = rotated;
    // Rebuilds from the plain text, because text() may already hold the stacked form.
    setVText(m_plainText);
}

void CalibVLabel::updateLanguageMode()
{
    setRotated(calibwidgets::wrapsAtSpaces(LanguageMgr::currentLanguage()));
}

void CalibVLabel::paintEvent(QPaintEvent* event)
{
    if (!m_rotated) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int w = width();
    const int h = height();
    // Turns about the widget's centre; the axes then swap, so the text rectangle is h wide and w
    // high.
    painter.translate(w / 2, h / 2);
    painter.rotate(90);
    painter.translate(-h / 2, -w / 2);
    painter.setFont(font());
    painter.setPen(QColor(QStringLiteral("#CCCCCC")));
    painter.drawText(QRect(0, 0, h, w), Qt::AlignCenter, text());
}

void CalibVLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        updateLanguageMode();
    }
    QLabel::changeEvent(event);
}
