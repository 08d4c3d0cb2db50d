/*
 * Shows three labels from the left and a fourth at the right end, split by a stretch. The setters
 * change only texts: the fourth label starts hidden and setRightText() does not show it, so a
 * caller must do that through label(3).
 */
#include "WidgetStateBar.h"

#include <QHBoxLayout>
#include <QLabel>

WidgetStateBar::WidgetStateBar(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(20, 0, 600, 0);
    m_layout->setSpacing(0);
    for (QLabel** label : {&m_first, &m_second, &m_third, &m_right}) {
        *label = new QLabel(this);
        (*label)->setObjectName(QStringLiteral("stateTip"));
    }
    m_right->hide();
    m_layout->addWidget(m_first);
    m_layout->addWidget(m_second);
    m_layout->addWidget(m_third);
    m_layout->addStretch();
    m_layout->addWidget(m_right);
}

QString WidgetStateBar::separatedText(const QString& text)
{
    // "Ready" becomes " | Ready"; an empty text stays empty, so no lone bar is left behind.
    return text.isEmpty() ? QString() : QStringLiteral(" | ") + text;
}

QLabel* WidgetStateBar::label(int index) const
{
    switch (index) {
    case 0:
        return m_first;
    case 1:
        return m_second;
    case 2:
        return m_third;
    case 3:
        return m_right;
    default:
        // Callers must be ready for null on an index outside 0 to 3.
        return nullptr;
    }
}

void WidgetStateBar::setFirstText(const QString& text)
{
    m_first->setText(text);
}

void WidgetStateBar::setSecondText(const QString& text)
{
    m_second->setText(separatedText(text));
}

void WidgetStateBar::setThirdText(const QString& text)
{
    m_third->setText(separatedText(text));
}

void WidgetStateBar::setRightText(const QString& text)
{
    m_right->setText(text);
}
