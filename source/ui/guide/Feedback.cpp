#include "Feedback.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

Feedback::Feedback(QWidget* parent)
    : NlDialog(parent)
{
    setObjectName(QStringLiteral("Feedback"));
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
