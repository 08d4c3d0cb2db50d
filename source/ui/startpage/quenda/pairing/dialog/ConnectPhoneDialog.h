#pragma once

#include "ConnectPhoneDialogRules.h"
#include "ReceivedProjectImport.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <string>

class CommonDialog;
class IconButton;
class NlNormalButton;
class PairingCodeBoxes;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class WidgetTitleBar;

namespace pairing {
struct Notice;
}

// Receives a project over the local network from the phone application
// (mode 0) or the companion scanner (mode 1). init() restarts the two file
// servers and the discovery responder with a new four-digit code and shows
// the code and a QR code; the servers' notices arrive through
// PairingNoticeGate and drive the pages; when the transfer has ended,
// closing (or "continue") moves the received project into the projects
// folder and opens it. Callers: construct, init(); when that is true
// showConnectPage() and exec(); then read the results.
class ConnectPhoneDialog : public QDialog
{
    Q_OBJECT

public:
    ConnectPhoneDialog(int mode, QWidget* parent = nullptr);
    ~ConnectPhoneDialog() override;

    int mode() const { return m_mode; }
    // The folder projects are received into and imported to; empty (the
    // default) means the configured projects folder, read afresh each time.
    void setReceiveFolder(const QString& folder) { m_receiveFolder = folder; }
    QString receiveFolder() const { return m_receiveFolder; }
    QString projectsFolder() const;

    // Stops every server, starts both file servers and discovery with a new
    // code, shows code and QR. False when anything failed (said or logged);
    // the caller then does not show the dialog.
    bool init();
    void showConnectPage();
    // The free-space gate, then the modal loop; returns transferState.
    int exec() override;

    // Results after exec: a received project was imported (opened, renamed
    // like its folder, saved, added to the recent projects), its root file,
    // and whether its marker scans went into the global marker library.
    bool projectImported() const { return m_projectImported; }
    QString importedProjectFile() const { return m_importedProjectFile; }
    bool modelsMoved() const { return m_modelsMoved; }
    // The same results under the names the main window reads.
    bool projectReceived() const { return m_projectImported; }
    QString receivedProjectPath() const { return m_importedProjectFile; }
    bool frameworkReceived() const { return m_modelsMoved; }

    int transferState() const { return m_transferState; }
    std::string verifyCode() const { return m_verifyCode; }
    // The text the QR code carries (empty before init).
    QString qrPayload() const { return m_qrPayload; }
    // 1 or 2 once a notice was accepted, 3 before.
    int activeVersion() const;
    bool codeRefreshed() const;

    // Page switches and label setters (each setter does nothing without
    // its widget).
    void showReceivingPage();
    void showFinishedPage();
    void showFailedPage();
    void showWaitingPage();
    void setProjectNameText(const QString& text);
    void setProgressText(const QString& text);
    void setProgressValue(int value);

    bool startServer(int version, const QString& root, const std::string& code);
    void stopAllServers();
    // A new code for the running servers (the refresh buttons).
    void refreshVerifyCode();

signals:
    // The imported project's folder, after a successful import.
    void sigProjectShared(QString folder);
    void sigFileTransNotice(uint fileNum, uint transSize, uint totalSize, double ratio, int type, QString path);
    void sigFileTransNotice2(uint transSize, uint totalSize, double ratio, int type, QString path);

public slots:
    void slotFileTransNotice(uint fileNum, uint transSize, uint totalSize, double ratio, int type, QString path);
    void slotFileTransNotice2(uint transSize, uint totalSize, double ratio, int type, QString path);
    // The finished page's continue button: import, then wait for the next
    // transfer with the same code.
    void slotAgainTransfer();
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void initUi();
    void makeConfirmEndDialog();
    void retranslateUi();
    void applyPage(pairingdialog::PageSwitch page);
    bool showVerifyCode(const std::string& code);
    bool createQRCode(const QString& code, int port);
    void forwardNotice(const pairing::Notice& notice);
    void applyNotice(const pairing::Notice& notice);
    void updateProgress(uint transSize, uint totalSize, double ratio);
    // Takes the received project for one import: a second call finds none.
    pairing::ReceivedProject takeReceivedProject();
    void recordImport(const pairing::ImportResult& result);
    void showNetworkError();
    void showMessage(int iconType, const QString& title, const QString& message);

    // Frame (Part of the widget tree).
    QVBoxLayout* m_mainLayout = nullptr;
    WidgetTitleBar* m_titleBar = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_tipLabel = nullptr;
    QLabel* m_helpTopLabel = nullptr;
    QLabel* m_helpBottomLabel = nullptr;
    PairingCodeBoxes* m_codeBoxes = nullptr;
    QWidget* m_codePage = nullptr;
    QWidget* m_receivingPage = nullptr;
    QWidget* m_finishedPage = nullptr;
    QWidget* m_failedPage = nullptr;
    QWidget* m_waitingPage = nullptr;
    QLabel* m_projectNameLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QLabel* m_finishedIcon = nullptr;
    QPushButton* m_failedOkButton = nullptr;
    NlNormalButton* m_continueButton = nullptr;
    QLabel* m_qrLabel = nullptr;
    int m_shadowWidth = 6;
    int m_transferState = pairingdialog::StateConnecting;
    CommonDialog* m_confirmEndDialog = nullptr;
    QString m_receivedProjectDir;   // the receive folder of the transfer
    QString m_receivedProjectName;  // the project folder the peer named
    QString m_importedProjectFile;
    std::string m_verifyCode;
    QStackedLayout* m_innerPages = nullptr;
    QStackedLayout* m_outerPages = nullptr;
    bool m_projectImported = false;
    bool m_modelsMoved = false;
    int m_mode = pairingdialog::ModePhone;

    QString m_receiveFolder;
    // Texts set when the pages are built, and again on a language change.
    QList<IconButton*> m_refreshButtons;
    QLabel* m_toCodeText = nullptr;
    QLabel* m_toQrText = nullptr;
    QString m_qrPayload;
    bool m_gateOpen = false;
    bool m_serversStarted = false;
    bool m_closing = false;
};
