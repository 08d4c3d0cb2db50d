#include "ExperienceDialog.h"

#include "PanelNote.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

ExperienceDialog::ExperienceDialog(QWidget* parent)
    : NlDialog(parent)
{
    setObjectName(QStringLiteral("ExperienceDialog"));
    setContentLayout(panelnote::makeDialogColumn(m_note));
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
