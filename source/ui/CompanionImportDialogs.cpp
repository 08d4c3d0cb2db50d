/*
 * Titles the pairing dialog by its mode; init() logs a warning and returns false, and
 * showConnectPage() does nothing.
 */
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
