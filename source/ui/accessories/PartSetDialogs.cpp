#include "PartSetDialogs.h"

#include "PanelNote.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

PartSetDialogBase::PartSetDialogBase(QWidget* parent, const char* title, const char* note)
    : NlDialog(parent)
    , m_titleText(title)
    , m_noteText(note)
{
    QVBoxLayout* layout = panelnote::makeDialogColumn(m_note);
    layout->setSpacing(16);
    m_connect = new QPushButton;
    m_connect->setObjectName(QStringLiteral("partConnectButton"));
    layout->addWidget(m_connect, 0, Qt::AlignRight);
    setContentLayout(layout);
    connect(m_connect, &QPushButton::clicked, this, [this] { requestConnect(); });
    retranslate();
}

void PartSetDialogBase::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The note may take more lines in the new language: the window takes
        // its new height once the layout has seen the text.
        QTimer::singleShot(0, this, [this] { adjustSize(); });
    }
    NlDialog::changeEvent(event);
}

void PartSetDialogBase::retranslate()
{
    setTitle(tr(m_titleText));
    m_note->setText(tr(m_noteText));
    m_connect->setText(tr("连接设备"));
}

PartSetDialog::PartSetDialog(QWidget* parent)
    : PartSetDialogBase(parent, QT_TRANSLATE_NOOP("PartSetDialogBase", "双轴转台"),
                        QT_TRANSLATE_NOOP("PartSetDialogBase", "转台控制将在此处显示"))
{
    setObjectName(QStringLiteral("PartSetDialog"));
}

void PartSetDialog::slotConnectDialogShow(bool shown)
{
    qDebug() << "PartSetDialog: connect dialog shown" << shown;
}

PartSetDialogForHumantable::PartSetDialogForHumantable(QWidget* parent)
    : PartSetDialogBase(parent, QT_TRANSLATE_NOOP("PartSetDialogBase", "大转台"),
                        QT_TRANSLATE_NOOP("PartSetDialogBase", "转台控制将在此处显示"))
{
    setObjectName(QStringLiteral("PartSetDialogForHumantable"));
}

void PartSetDialogForHumantable::slotConnectDialogShow(bool shown)
{
    qDebug() << "PartSetDialogForHumantable: connect dialog shown" << shown;
}

PartSetAutoDialog::PartSetAutoDialog(QWidget* parent)
    : PartSetDialogBase(parent, QT_TRANSLATE_NOOP("PartSetDialogBase", "自动转台"),
                        QT_TRANSLATE_NOOP("PartSetDialogBase", "自动转台设置将在此处显示"))
{
    setObjectName(QStringLiteral("PartSetAutoDialog"));
}

void PartSetAutoDialog::resetTilt()
{
    m_tilt = 0;
    update();
}
