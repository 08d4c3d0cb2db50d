/*
 * Builds one list row from a choice mark, a text and, for the key "set", a delete button. A width
 * of 0 produces a bare widget without these children, so the other methods test for a child before
 * using it. Hovering recolours the row through its style sheet, and a click on the delete button
 * is reported with the row's text.
 */
#include "ComboxListItem.h"

#include "NlBaseResources.h"
#include "SwitchButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ComboxListItem::ComboxListItem(int width, const QString& text, const QString& key, QWidget* parent)
    : QWidget(parent)
    , m_key(key)
    , m_text(text)
    , m_width(width)
{
    if (width == 0) {
        return;
    }
    nlInitBaseResources();
    setStyleSheet(QStringLiteral("QWidget{background-color: #373737;}"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(5, 2, 5, 2);
    m_layout->setSpacing(0);
    m_inner = new QWidget(this);
    // The 10 px are the outer layout's left and right margins: a width of 200 leaves 190 for the
    // content.
    m_inner->setFixedWidth(width - 10);
    m_layout->addStretch();
    m_layout->addWidget(m_inner);
    m_layout->addStretch();
    auto* inner = new QHBoxLayout(m_inner);
    inner->setContentsMargins(5, 0, 10, 0);
    inner->setSpacing(5);
    m_mark = new SwitchButton(m_inner);
    m_mark->setObjectName(QStringLiteral("ComboxChooseTip"));
    m_mark->setFixedSize(12, 12);
    m_mark->setChoose(false);
    inner->addWidget(m_mark);
    m_label = new QLabel(text, m_inner);
    m_label->setObjectName(QStringLiteral("ComboxTextTip"));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    inner->addWidget(m_label);
    if (key == QLatin1String("set")) {
        m_closeBtn = new QPushButton(m_inner);
        m_closeBtn->setObjectName(QStringLiteral("ComboxCloseBtn"));
        m_closeBtn->setFixedSize(18, 18);
        inner->addWidget(m_closeBtn);
        // Sends m_text as it is at the time of the click, not the label's text.
        connect(m_closeBtn, &QPushButton::clicked, this, [this] { emit sigClickDeleteBtn(m_text); });
    }
}

void ComboxListItem::setChoose(bool chosen)
{
    // Stored even when the row has no mark to show it.
    m_chosen = chosen;
    if (m_mark) {
        m_mark->setChoose(chosen);
    }
}

// Changes the label only; m_text, which the delete signal carries, stays as it was.
void ComboxListItem::setText(const QString& text)
{
    if (m_label) {
        m_label->setText(text);
    }
}

QString ComboxListItem::shownText() const
{
    return m_label ? m_label->text() : QString();
}

void ComboxListItem::enterEvent(QEvent* event)
{
    if (m_label) {
        // The rule names QWidget, so it also reaches the row's children, not just its own
        // background.
        setStyleSheet(QStringLiteral("QWidget{background-color: #FF5557; border-radius: 2px;}"));
        m_label->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    }
    QWidget::enterEvent(event);
}

void ComboxListItem::leaveEvent(QEvent* event)
{
    if (m_label) {
        setStyleSheet(QStringLiteral("QWidget{background-color: #373737;}"));
        m_label->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
    }
    QWidget::leaveEvent(event);
}
