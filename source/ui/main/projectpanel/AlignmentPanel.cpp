#include "AlignmentPanel.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

AlignmentPanel::AlignmentPanel(QWidget* frame)
    : QWidget(frame)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("panelTitle"));
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("panelNote"));
    m_note->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(m_note);
    layout->addStretch(1);
    retranslate();
}

AlignmentPanel::~AlignmentPanel() = default;

void AlignmentPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void AlignmentPanel::retranslate()
{
    m_title->setText(tr("合并模型"));
    m_note->setText(tr("模型合并设置将在此处显示"));
}
