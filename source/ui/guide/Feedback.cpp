#include "Feedback.h"

#include "PanelNote.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

Feedback::Feedback(QWidget* parent)
    : NlDialog(parent)
{
    setObjectName(QStringLiteral("Feedback"));
    setContentLayout(panelnote::makeDialogColumn(m_note));
    retranslate();
}

void Feedback::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    NlDialog::changeEvent(event);
}

void Feedback::retranslate()
{
    setTitle(tr("问题反馈"));
    m_note->setText(tr("问题反馈功能即将推出，请通过在线支持联系我们。"));
}
