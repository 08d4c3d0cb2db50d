// How the dialog follows a transfer: the notices the gate forwarded, turned
// into pages, progress and the received project.
#include "ConnectPhoneDialog.h"

#include "CommonDialog.h"
#include "FileTransServer.h"
#include "LogRecord.h"
#include "NaloDiscoverServer.h"
#include "NlNormalButton.h"
#include "PairingNoticeGate.h"
#include "PairingNotices.h"

#include <QLabel>
#include <QProgressBar>

// Packs the signal's arguments into a version 1 Notice and hands it to applyNotice; the file
// number is dropped because a Notice is filled here without it.
void ConnectPhoneDialog::slotFileTransNotice(uint /*fileNum*/, uint transSize, uint totalSize, double ratio, int type,
                                             QString path)
{
    pairing::Notice notice;
    notice.version = 1;
    notice.type = type;
    notice.transSize = transSize;
    notice.totalSize = totalSize;
    notice.ratio = ratio;
    notice.path = path;
    applyNotice(notice);
}

// The version 2 twin of slotFileTransNotice. The version set here later decides which file server
// applyNotice stops.
void ConnectPhoneDialog::slotFileTransNotice2(uint transSize, uint totalSize, double ratio, int type, QString path)
{
    pairing::Notice notice;
    notice.version = 2;
    notice.type = type;
    notice.transSize = transSize;
    notice.totalSize = totalSize;
    notice.ratio = ratio;
    notice.path = path;
    applyNotice(notice);
}

void ConnectPhoneDialog::updateProgress(uint transSize, uint totalSize, double ratio)
{
    setProgressValue(pairing::progressValue(ratio));
    setProgressText(pairing::transferSizeText(transSize, totalSize));
}

// Carries out what pairing::noticeActions decides for one notice. The page, progress and project
// name are updated first and the servers stopped last; an unknown notice changes nothing.
void ConnectPhoneDialog::applyNotice(const pairing::Notice& notice)
{
    // A notice that still arrives once closing has begun must not switch pages or replace the
    // received project.
    if (m_closing) {
        return;
    }
    const pairing::NoticeActions a = pairing::noticeActions(notice, projectsFolder());
    if (!a.known) {
        return;
    }
    // clearCodeRefreshed: the gate cleared its mark when it let the begin
    // notice through.
    if (a.hideContinueButton && m_continueButton) {
        m_continueButton->hide();
    }
    // Zero is a real value that empties the bar; a negative one means leave it alone.
    if (a.progress >= 0) {
        setProgressValue(a.progress);
    }
    if (a.setSizeText) {
        setProgressText(a.sizeText);
    }
    if (a.setProject) {
        m_receivedProjectName = a.projectName;
        // Folder "/p" and name "a" give "/p/a". An empty name gives an empty path, not "/p/",
        // which would point at the receive folder itself.
        m_receivedProjectDir =
            a.projectName.isEmpty() ? QString() : a.receiveFolder + QLatin1Char('/') + a.projectName;
        setProjectNameText(a.projectName);
    }
    switch (a.page) {
    case pairing::NoticePage::Receiving:
        showReceivingPage();
        break;
    case pairing::NoticePage::Finished:
        showFinishedPage();
        break;
    case pairing::NoticePage::Failed:
        showFailedPage();
        break;
    case pairing::NoticePage::Unchanged:
        break;
    }
    if (a.closeConfirmation && m_confirmEndDialog && m_confirmEndDialog->isVisible()) {
        m_confirmEndDialog->close();
    }
    // Cuts the version 1 signal from its slot; version 2 notices still arrive.
    if (a.disconnectVersion1) {
        disconnect(this, &ConnectPhoneDialog::sigFileTransNotice, this, &ConnectPhoneDialog::slotFileTransNotice);
    }
    if (!a.log.isEmpty()) {
        NL_INFO << a.log;
    }
    // On this thread, outside the gate's lock.
    if (a.stopFileServer) {
        // Stops just the server of the version that sent this notice.
        FileTransServer::stopServer(notice.version);
    }
    if (a.stopDiscovery) {
        NaloDiscoverServer::stop();
    }
}
