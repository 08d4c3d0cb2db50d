#include "AlignmentPanel.h"

#include "PanelNote.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

AlignmentPanel::AlignmentPanel(QWidget* frame)
    : QWidget(frame)
{
    QVBoxLayout* layout = panelnote::makePanelColumn(this, m_title, m_note);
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
