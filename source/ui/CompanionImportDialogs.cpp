#include "CompanionImportDialogs.h"

#include "LogRecord.h"

ConnectPhoneDialog::ConnectPhoneDialog(int mode, QWidget* parent) : NlDialog(parent), m_mode(mode)
{
    setTitle(mode == 0 ? tr("手机导入") : tr("QUENDA无线导入"));
}

ConnectPhoneDialog::~ConnectPhoneDialog() = default;

bool ConnectPhoneDialog::init()
{
    NL_WARN << "ConnectPhoneDialog: no pairing transport on this system, mode " << m_mode;
    return false;
}

void ConnectPhoneDialog::showConnectPage() {}

QuendaProjImportUnconnectDialog::QuendaProjImportUnconnectDialog(QWidget* parent)
    : CommonDialog(0, 3, tr("提示"), tr("未检测到QUENDA设备，请使用USB线连接设备后重试"), QString(), tr("确定"),
                   QString(), parent)
{
}
