/*
 * Centres one caption in a strip without margins; setText() rewrites the label made by the
 * constructor.
 */
#include "NlFunctionLabel.h"

#include <QHBoxLayout>
#include <QLabel>

NlFunctionLabel::NlFunctionLabel(const QString& text)
    : QWidget(nullptr)
{
    // A plain QWidget subclass ignores a style sheet background without this.
    setAttribute(Qt::WA_StyledBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_caption = new QLabel(text, this);
    layout->addWidget(m_caption, 0, Qt::AlignHCenter | Qt::AlignVCenter);
}

void NlFunctionLabel::setText(const QString& text)
{
    m_caption->setText(text);
}
