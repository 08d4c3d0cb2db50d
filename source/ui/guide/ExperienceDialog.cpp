#include "ExperienceDialog.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

ExperienceDialog::ExperienceDialog(QWidget* parent)
    : NlDialog(parent)
{
    setObjectName(QStringLiteral("ExperienceDialog"));
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(24, 16, 24, 24);
    m_note = new QLabel;
    m_note->setObjectName(QStringLiteral("panelNote"));
    m_note->setWordWrap(true);
    m_note->setMinimumWidth(360);
    layout->addWidget(m_note);
    setContentLayout(layout);
    retranslate();
}

void ExperienceDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    NlDialog::changeEvent(event);
}

void ExperienceDialog::retranslate()
{
    setTitle(tr("使用体验"));
    m_note->setText(tr("感谢使用 Nalo Scan！"));
}
