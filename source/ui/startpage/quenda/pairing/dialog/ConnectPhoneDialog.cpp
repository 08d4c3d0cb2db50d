/*
 * Runs a pairing session from the first code to the imported project. init starts the file servers
 * of both versions and discovery under one code and draws the QR picture; transfer notices then
 * come through the gate and are queued to the GUI thread as signals. slotAgainTransfer and
 * closeEvent take the received project and import it on a worker, and recordImport books the
 * result back on the GUI thread. Closing shuts the gate before the servers are stopped.
 */
#include "ConnectPhoneDialog.h"

#include "CommonDialog.h"
#include "FileTransServer.h"
#include "LogRecord.h"
#include "NaloDiscoverServer.h"
#include "NaloFShareVersion.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "PairingCodeBoxes.h"
#include "PairingNoticeGate.h"
#include "PairingNotices.h"
#include "PairingPayload.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTimer>

ConnectPhoneDialog::ConnectPhoneDialog(int mode, QWidget* parent) : QDialog(parent), m_mode(mode)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(686);
    setMinimumHeight(440);
    initUi();
    // Both slots are connected before the gate opens, so the first notice already has a receiver.
    connect(this, &ConnectPhoneDialog::sigFileTransNotice, this, &ConnectPhoneDialog::slotFileTransNotice);
    connect(this, &ConnectPhoneDialog::sigFileTransNotice2, this, &ConnectPhoneDialog::slotFileTransNotice2);
    // Notices come on the servers' threads; the signals above queue them
    // to this thread. After the gate is closed none is forwarded any more.
    PairingNoticeGate::instance().open([this](const pairing::Notice& notice) { forwardNotice(notice); });
    m_gateOpen = true;
}

ConnectPhoneDialog::~ConnectPhoneDialog()
{
    // The gate is shared by the whole process. Once closeEvent has closed it, closing it again
    // here could cut off a dialog opened since; if it is still open, close() waits until no
    // forward is using this object.
    if (m_gateOpen) {
        PairingNoticeGate::instance().close();
    }
    // A dialog whose init failed, or that was never closed, leaves no
    // server listening with its code.
    if (m_serversStarted) {
        // closeEvent clears m_serversStarted after its own stop, so this runs only for servers
        // that are still this dialog's to stop.
        stopAllServers();
    }
}

QString ConnectPhoneDialog::projectsFolder() const
{
    if (!m_receiveFolder.isEmpty()) {
        return m_receiveFolder;
    }
    return NaloScanConfig::projectsFolder();
}

int ConnectPhoneDialog::activeVersion() const
{
    return PairingNoticeGate::instance().activeVersion();
}

bool ConnectPhoneDialog::codeRefreshed() const
{
    return PairingNoticeGate::instance().codeRefreshed();
}

// The gate holds its lock during this call, so activeVersion() or codeRefreshed() would deadlock
// here. The gate lets only versions 1 and 2 through, so the else branch means version 2.
void ConnectPhoneDialog::forwardNotice(const pairing::Notice& notice)
{
    // On a server thread, inside the gate: emit only (queued to the GUI).
    if (notice.version == 1) {
        emit sigFileTransNotice(0, notice.transSize, notice.totalSize, notice.ratio, notice.type, notice.path);
    } else {
        emit sigFileTransNotice2(notice.transSize, notice.totalSize, notice.ratio, notice.type, notice.path);
    }
}

bool ConnectPhoneDialog::init()
{
    NL_INFO << "[phone import] init start";
    NL_INFO << "[phone import] FileTransServer::stop";
    // The servers are process-wide, so whatever an earlier session left running is ended before a
    // new code is made.
    FileTransServer::stop();
    NL_INFO << "[phone import] NaloDiscoverServer::stop";
    NaloDiscoverServer::stop();

    const QString projects = projectsFolder();
    const QString download = pairing::receiveFolder(2, projects);
    // Making the version 2 sub-folder also makes its parent, the projects folder that version 1
    // receives into.
    if (!QDir().mkpath(download)) {
        NL_ERROR << "[phone import] cannot make the receive folder " << download;
        showNetworkError();
        return false;
    }
    PairingNoticeGate::instance().rearm();
    m_verifyCode = FileTransServer::createVerifyCode();

    // Set before the first start, so that the destructor also cleans up when version 1 started and
    // version 2 did not.
    m_serversStarted = true;
    if (!startServer(1, projects, m_verifyCode) || !startServer(2, projects, m_verifyCode)) {
        // The code is the peers' only key: never logged.
        NL_ERROR << "[phone import] start server failed!!!, path: " << projects;
        return false;
    }
    // Asked only after the version 2 server has started; discovery and the QR payload both need
    // this port, and 0 means there is none.
    const int port = FileTransServer::getPort(2);
    if (port == 0) {
        NL_ERROR << "[phone import] NaloDiscoverServer bind port failed!!!";
        return false;
    }
    NL_INFO << "[phone import] NaloDiscoverServer::start";
    const int result = NaloDiscoverServer::start(port, m_verifyCode);
    if (result != 0) {
        NL_CRITICAL << "NaloDiscoverServer::start() failed, error=" << result;
        FileTransServer::stop();
        showNetworkError();
        return false;
    }
    // A failure from here on returns with the servers running; the destructor stops them through
    // m_serversStarted.
    if (!showVerifyCode(m_verifyCode)) {
        NL_ERROR << "[phone import] set verify code failed";
        return false;
    }
    if (!createQRCode(QString::fromStdString(m_verifyCode), port)) {
        NL_ERROR << "[phone import] generate QRCode failed";
        return false;
    }
    NL_INFO << "[phone import] init success";
    setProgressText(QString());
    setProjectNameText(QString());
    return true;
}

bool ConnectPhoneDialog::startServer(int version, const QString& root, const std::string& code)
{
    NL_INFO << "[phone import] FileTransServer::start";
    // Must come before receiveFolder, which treats every version other than 1 like version 2.
    if (!nl::isNaloFShareVersion(version)) {
        NL_ERROR << "[phone import] start server version error!!!";
        return false;
    }
    const QString folder = pairing::receiveFolder(version, root);
    // The callback ignores the context, so the pointer to this dialog is never followed; notices
    // reach it only through the gate and only while the gate is open.
    const int result = FileTransServer::start(version, folder.toUtf8().toStdString(), code,
                                              &PairingNoticeGate::transNoticeCallback, this);
    if (result == 0) {
        return true;
    }
    NL_CRITICAL << "[phone import] server version " << version << " start failed, error=" << result;
    showNetworkError();
    return false;
}

void ConnectPhoneDialog::stopAllServers()
{
    NL_INFO << "[phone import] stop all server";
    FileTransServer::stop();
    NaloDiscoverServer::stop();
}

// Blocks the caller in a nested event loop, in which queued notices and further close requests are
// still handled. Callers must expect members to have changed when it returns.
void ConnectPhoneDialog::showMessage(int iconType, const QString& title, const QString& message)
{
    CommonDialog dialog(0, iconType, title, message, QString(), tr("确定"), QString(), this);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::Window);
    dialog.exec();
}

void ConnectPhoneDialog::showNetworkError()
{
    CommonDialog dialog(0, 3, tr("传输失败"), tr("网络服务异常，请重新尝试"), QString(), tr("确定"), QString(), nullptr);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::Window);
    dialog.exec();
}

int ConnectPhoneDialog::exec()
{
    const qint64 free = NaloUtil::freeDiskBytes(projectsFolder());
    switch (pairingdialog::spaceVerdict(free)) {
    case pairingdialog::SpaceVerdict::TooLittle:
        m_transferState = pairingdialog::StateFailed;
        // Posted, not called: the message then runs inside QDialog::exec below, when close() has a
        // shown dialog to end. In StateFailed closeEvent neither asks for confirmation nor
        // imports.
        QTimer::singleShot(0, this, [this] {
            showMessage(1, tr("空间不足"),
                        tr("当前路径存储空间不足，请前往“设置-默认保存路径”中更改路径或清理空间后重新尝试"));
            close();
        });
        break;
    case pairingdialog::SpaceVerdict::Unknown:
        NL_WARN << "[phone import] free space of the projects folder unknown";
        // Unknown space only warns; the dialog stays open and a transfer can still be tried.
        QTimer::singleShot(0, this, [this] {
            showMessage(1, tr("无法获取剩余空间"),
                        tr("无法获取当前路径的剩余存储空间，空间不足时传输将失败"));
        });
        break;
    case pairingdialog::SpaceVerdict::Enough:
        break;
    }
    // QDialog's own result is dropped; the caller gets the transfer state instead.
    QDialog::exec();
    return m_transferState;
}

// Escape would otherwise hide the dialog without a close event, skipping the server stop and the
// import in closeEvent.
void ConnectPhoneDialog::reject()
{
    close();
}

// Hands the project out once: both members are cleared, so a second call returns an empty one,
// which the import reports as NothingReceived.
pairing::ReceivedProject ConnectPhoneDialog::takeReceivedProject()
{
    pairing::ReceivedProject received;
    // Splits the stored path only if it really ends in the name: "/p/download/Trip" with "Trip"
    // gives left(16 - 4 - 1), "/p/download". If the two disagree, the result stays empty.
    if (!m_receivedProjectName.isEmpty() && m_receivedProjectDir.endsWith(QLatin1Char('/') + m_receivedProjectName)) {
        received.receiveFolder = m_receivedProjectDir.left(m_receivedProjectDir.size() - m_receivedProjectName.size() - 1);
        received.name = m_receivedProjectName;
    }
    m_receivedProjectDir.clear();
    m_receivedProjectName.clear();
    return received;
}

void ConnectPhoneDialog::recordImport(const pairing::ImportResult& result)
{
    // Stored for failed imports too, since scans may have moved before the save failed. Callers
    // preset the result with the old value, so the mark is never lost.
    m_modelsMoved = result.modelsMoved;
    if (result.outcome == pairing::ImportOutcome::Imported) {
        // Done here because both callers switch this service off for the worker.
        NaloScanConfig::addRecentProject(result.projectFile);
        m_importedProjectFile = result.projectFile;
        m_projectImported = true;
        emit sigProjectShared(QFileInfo(result.projectFile).absolutePath());
        return;
    }
    const QString failure = pairingdialog::importFailureText(result.outcome);
    if (!failure.isEmpty()) {
        showMessage(1, tr("导入失败"), failure);
    }
}

void ConnectPhoneDialog::closeEvent(QCloseEvent* event)
{
    NL_INFO << "[phone import] close dialog begin";
    // A close that arrives while an earlier one is still working is refused, so stopping and
    // importing happen once.
    if (m_closing) {
        event->ignore();
        return;
    }
    if (m_transferState == pairingdialog::StateReceiving) {
        // No lock is held while the user answers: notices keep arriving,
        // and an end notice closes this question unanswered.
        m_confirmEndDialog->clickResult = 0;
        m_confirmEndDialog->exec();
        // Anything but 1 keeps the dialog open, including the 0 left when an end notice closed the
        // question.
        if (m_confirmEndDialog->clickResult != 1) {
            event->ignore();
            return;
        }
    }
    // Set only after the question, so a declined close can be tried again later.
    m_closing = true;
    // From here on no notice reaches this dialog.
    PairingNoticeGate::instance().close();
    m_gateOpen = false;
    m_codeBoxes->clear();
    showWaitingPage();

    // Only a completed transfer is imported; in any other state the worker just stops the servers.
    const bool import = m_transferState == pairingdialog::StateReceived;
    const pairing::ReceivedProject received = import ? takeReceivedProject() : pairing::ReceivedProject();
    const QString projects = projectsFolder();
    const bool movedBefore = m_modelsMoved;
    pairing::ImportResult result;
    result.modelsMoved = movedBefore;
    // The captures by reference rely on runAndWait returning only after the task has ended.
    NaloUtil::runAndWait([this, import, &received, &projects, movedBefore, &result] {
        NL_INFO << "thread begin";
        // Stopped before the import, so no server is still writing into the folder while it is
        // moved. The gate's lock is not held here, as the gate requires of anyone stopping a
        // server.
        stopAllServers();
        if (import) {
            pairing::ImportServices services = pairing::ImportServices::defaults();
            services.addRecentProject = nullptr;  // recorded on this thread, below
            result = pairing::importReceivedProject(received, projects, movedBefore, services);
        }
        NL_INFO << "thread end";
        return 0;
    });
    m_serversStarted = false;
    recordImport(result);
    NL_INFO << "[phone import] close dialog end";
    event->accept();
}

// Changes the code without restarting anything: discovery and the file servers receive the new one
// in place, then boxes and QR picture are redrawn.
void ConnectPhoneDialog::refreshVerifyCode()
{
    NL_INFO << "[phone import] refresh qrcode begin";
    // Lets either version become active again, but does not touch the gate's refreshed mark.
    PairingNoticeGate::instance().rearm();
    m_verifyCode = FileTransServer::createVerifyCode();
    NaloDiscoverServer::setVerifyCode(m_verifyCode);
    FileTransServer::setVerifyCode(m_verifyCode);
    const int port = FileTransServer::getPort(2);
    if (port == 0) {
        NL_ERROR << "[phone import] NaloDiscoverServer bind port failed!!!";
        return;
    }
    if (!showVerifyCode(m_verifyCode)) {
        NL_ERROR << "[phone import] set verify code failed";
        return;
    }
    if (!createQRCode(QString::fromStdString(m_verifyCode), port)) {
        NL_ERROR << "[phone import] generate QRCode failed";
        return;
    }
    NL_INFO << "[phone import] init success";
    setProgressText(QString());
    setProjectNameText(QString());
}

// Imports what has arrived and then offers the same pairing code for another transfer, so boxes
// and QR picture need no redraw.
void ConnectPhoneDialog::slotAgainTransfer()
{
    showWaitingPage();
    // The version 2 server still runs: the import works on its own copy,
    // and a close meanwhile finds nothing left to import.
    const pairing::ReceivedProject received = takeReceivedProject();
    const QString projects = projectsFolder();
    const bool movedBefore = m_modelsMoved;
    pairing::ImportResult result;
    result.modelsMoved = movedBefore;
    NaloUtil::runAndWait([&received, &projects, movedBefore, &result] {
        NL_INFO << "thread begin";
        pairing::ImportServices services = pairing::ImportServices::defaults();
        services.addRecentProject = nullptr;
        result = pairing::importReceivedProject(received, projects, movedBefore, services);
        NL_INFO << "thread end";
        return 0;
    });
    recordImport(result);
    // A close may have got in, for instance while recordImport showed its message. Starting
    // servers now would undo the stop that closeEvent made.
    if (m_closing) {
        return;
    }
    // Both versions are started because the last transfer's begin notice stopped the server of the
    // other version.
    if (startServer(1, projects, m_verifyCode) && startServer(2, projects, m_verifyCode)) {
        FileTransServer::setVerifyCode(m_verifyCode);
        // The finished transfer fixed the active version; without this, notices from a peer using
        // the other version would be dropped.
        PairingNoticeGate::instance().rearm();
        showConnectPage();
    } else {
        NL_ERROR << "[phone import] start server failed!!!";
    }
}

bool ConnectPhoneDialog::showVerifyCode(const std::string& code)
{
    return m_codeBoxes->showVerifyCode(code);
}

bool ConnectPhoneDialog::createQRCode(const QString& code, int port)
{
    NL_INFO << "[phone import] NaloDiscoverServer::getNetList";
    const std::vector<std::string> addresses = pairing::hostAddresses();
    const QString text = pairing::payloadText(addresses, code, port);
    // Logs the masked variant, never text itself, which contains the code.
    NL_INFO << "[phone import] QR payload " << pairing::payloadLogText(addresses, port);
    const QPixmap pixmap = pairing::qrLabelPixmap(text, m_qrLabel->size());
    // Returns before either member is touched, so the label and m_qrPayload keep describing the
    // same earlier code.
    if (pixmap.isNull()) {
        return false;
    }
    m_qrLabel->setPixmap(pixmap);
    m_qrPayload = text;
    return true;
}
