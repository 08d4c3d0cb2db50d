#pragma once

#include "NlDialog.h"

#include <QString>

// The least form of the phone and companion-scanner import dialogs, until
// the import itself is built: pairing needs a transport this system does
// not have yet, so init() reports failure and the import ends quietly.

// Pairs with the phone application (mode 0) or the companion scanner over
// the network (mode 1) and receives a project into the receive folder.
class ConnectPhoneDialog : public NlDialog
{
    Q_OBJECT

public:
    ConnectPhoneDialog(int mode, QWidget* parent = nullptr);
    ~ConnectPhoneDialog() override;

    int mode() const { return m_mode; }
    // Where received projects are written.
    void setReceiveFolder(const QString& folder) { m_receiveFolder = folder; }
    QString receiveFolder() const { return m_receiveFolder; }

    // False when no pairing is possible (the import stops).
    bool init();
    void showConnectPage();

    // After exec: what arrived.
    bool projectReceived() const { return m_projectReceived; }
    QString receivedProjectPath() const { return m_receivedPath; }
    bool frameworkReceived() const { return m_frameworkReceived; }

private:
    int m_mode = 0;
    QString m_receiveFolder;
    bool m_projectReceived = false;
    QString m_receivedPath;
    bool m_frameworkReceived = false;
};
