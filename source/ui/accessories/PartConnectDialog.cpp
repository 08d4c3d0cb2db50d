/*
 * Shows a note that no device of the chosen accessory type was found, and tells listeners through
 * sigOnShow when it appears or hides. The type picks the name in the text, so both a new type and
 * a language change go through retranslate().
 */
#include "PartConnectDialog.h"

#include "PanelNote.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

PartConnectDialog::PartConnectDialog(QWidget* parent)
    : NlDialog(parent)
{
    setObjectName(QStringLiteral("PartConnectDialog"));
    setContentLayout(panelnote::makeDialogColumn(m_note));
    retranslate();
}

PartConnectDialog::~PartConnectDialog() = default;

void PartConnectDialog::selectAccessoryType(int type)
{
    // Keeps m_type a valid index into the three names in retranslate(); other values leave the
    // dialog as it was.
    if (type < 0 || type > 2) {
        return;
    }
    m_type = type;
    retranslate();
}

void PartConnectDialog::showEvent(QShowEvent* event)
{
    NlDialog::showEvent(event);
    emit sigOnShow(true);
}

void PartConnectDialog::hideEvent(QHideEvent* event)
{
    NlDialog::hideEvent(event);
    emit sigOnShow(false);
}

void PartConnectDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    NlDialog::changeEvent(event);
}

void PartConnectDialog::retranslate()
{
    static const char* const names[] = {
        QT_TR_NOOP("双轴转台"),
        QT_TR_NOOP("手持稳定器"),
        QT_TR_NOOP("大转台"),
    };
    setTitle(tr("连接配件"));
    m_note->setText(tr("%1：未找到可连接的设备").arg(tr(names[m_type])));
}
