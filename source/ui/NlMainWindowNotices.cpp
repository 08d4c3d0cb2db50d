// Notices about the devices around the scanner: accessories, mains power,
// the USB port and cable, and the phone and companion-scanner imports.
#include "NlMainWindow.h"

#include "CommonSysMessage.h"
#include "ConnectPhoneDialog.h"
#include "QuendaProjImportUnconnectDialog.h"
#include "AndroidProjectManageWidget.h"
#include "CameraManager.h"
#include "CommonDialog.h"
#include "QuendaPageRules.h"
#include "QuendaPresenceWatcher.h"
#include "FramesTipWidget.h"
#include "LogRecord.h"
#include "MainActionIds.h"
#include "NaloDocument.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "NlMessageBox.h"
#include "NlStatusBar.h"
#include "NlToast.h"
#include "NlUsbToast.h"
#include "NoticePlacement.h"
#include "OperationTipsWidget.h"
#include "PartConnectDialog.h"
#include "PartManagement.h"
#include "PartSetDialogs.h"
#include "PowerStatus.h"
#include "UtilConfine.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

using namespace nlaction;

namespace {

// What an accessory notice's button runs, by accessory type (0 to 2): on a
// connection the control centre (the stabiliser's: its tutorial), on a
// disconnection the connect dialog on the accessory's page.
using NoticeButtonSlot = void (NlMainWindow::*)();
// The type indexes the tables directly, so it must be 0, 1 or 2. For example, type 1 gives the
// stabiliser's tutorial when connected and its connect page when not.
NoticeButtonSlot noticeButtonSlot(int type, bool connected)
{
    static const NoticeButtonSlot onConnect[] = {&NlMainWindow::slotTableSet, &NlMainWindow::slotStabilizerHelp,
                                                 &NlMainWindow::slotHumanTableSet};
    static const NoticeButtonSlot onDisconnect[] = {&NlMainWindow::slotTableConnect,
                                                    &NlMainWindow::slotStabilizerConnect,
                                                    &NlMainWindow::slotHumanTableConnect};
    return (connected ? onConnect : onDisconnect)[type];
}

// The maker's article on using the hand-held stabiliser.
const char kStabiliserArticle[] = "https://www.naloscan.com/support/stabilizer";

} // namespace

// ---- accessories

bool NlMainWindow::accessoryConnected(int type) const
{
    switch (type) {
    case 0:
        return m_tableConnected;
    case 1:
        return m_stabilizerConnected;
    case 2:
        return m_humanTableConnected;
    default:
        // An unknown type counts as not connected.
        return false;
    }
}

// Stores the connection flag and the status text together: an empty text means disconnected, any
// other text connected. A caller reporting a connection must therefore pass a text that is not
// empty, or accessoryConnected will deny it.
void NlMainWindow::setAccessoryStatus(int type, const QString& text)
{
    switch (type) {
    case 0:
        m_tableConnected = !text.isEmpty();
        setTableStatus(text);
        break;
    case 1:
        m_stabilizerConnected = !text.isEmpty();
        setStabilizerStatus(text);
        break;
    case 2:
        m_humanTableConnected = !text.isEmpty();
        setHumanTableStatus(text);
        break;
    default:
        break;
    }
}

// Sets the status texts again for the accessories that are connected, with the text noticeText
// gives now. The disconnected ones are skipped, since a text would mark them as connected.
void NlMainWindow::retranslateAccessoryStatus()
{
    for (const int type : {0, 1, 2}) {
        const nlmain::AccessoryNotice* notice = nlmain::findAccessoryNotice(type);
        if (notice != nullptr && accessoryConnected(type)) {
            setAccessoryStatus(type, nlmain::noticeText(notice->statusText));
        }
    }
}

void NlMainWindow::setTableStatus(const QString& text)
{
    // Without a status bar the text is dropped, but the flag set in setAccessoryStatus still
    // holds.
    if (m_statusBar != nullptr) {
        m_statusBar->setDualAxisTurntableText(text);
    }
}

void NlMainWindow::setHumanTableStatus(const QString& text)
{
    if (m_statusBar != nullptr) {
        m_statusBar->setHumanTurntableText(text);
    }
}

void NlMainWindow::setStabilizerStatus(const QString& text)
{
    if (m_statusBar != nullptr) {
        m_statusBar->setStabilizerText(text);
    }
}

void NlMainWindow::setStatusSuffixText(const QString& text)
{
    if (m_statusBar != nullptr) {
        m_statusBar->setSuffixText(text);
    }
}

// Handles a new connection in three steps: record the status, show the notice now or after the
// connect dialog, then enable the accessory's menu entries. Reports of a disconnection and unknown
// types end here; slotPartDisconnect deals with the former.
void NlMainWindow::slotPartConnect(QString, QString, int type, bool connected)
{
    const nlmain::AccessoryNotice* notice = nlmain::findAccessoryNotice(type);
    if (!connected || notice == nullptr) {
        return;
    }
    const NoticeButtonSlot slot = noticeButtonSlot(type, true);
    // Must come before the notice is shown, because the function below asks accessoryConnected and
    // would otherwise stay silent.
    setAccessoryStatus(type, nlmain::noticeText(notice->statusText));
    // The notice's button must be reachable: it waits for the modal connect
    // dialog to close, and stays away if the accessory went meanwhile.
    const auto show = [this, notice, slot, type] {
        // Asked again when the function runs, which may be long after the connection. The function
        // also keeps the notice pointer until then, so the entry it points to has to stay valid.
        if (!accessoryConnected(type)) {
            return;
        }
        const std::function<void()> button = [this, slot] { (this->*slot)(); };
        showSysMessage(0, nlmain::noticeText(nlmain::kConnectedTitle), nlmain::noticeText(notice->connectedText),
                       QString(), nlmain::noticeText(notice->buttonText), button, true, true, -1);
    };
    if (m_partConnectDialog != nullptr) {
        m_partConnectDialog->runWhenClosed(show);
    } else {
        show();
    }
    // Zero means the accessory has no menu entry. Its settings action is then left alone too.
    if (notice->menuAction != 0) {
        if (QAction* menu = action(notice->menuAction)) {
            menu->setChecked(true);
        }
        enableAction(notice->settingsAction, true);
    }
    // Comes last to override the enabling above: while automatic shooting runs, both turntables'
    // settings stay disabled, even for a turntable that connects in the middle of it.
    if (PartManagement::instance()->isAutoShotActive()) {
        enableAction(ACTION_TABLE_SET, false);
        enableAction(ACTION_HUMAN_TABLE_SET, false);
    }
}

// Clears the status and then chooses one of three outcomes: a plain notice if the connect dialog
// asked for this disconnection, a notice with a connect button if it came unasked, or none if the
// turntable's control centre is not hidden. The menu entries are reset in all three.
void NlMainWindow::slotPartDisconnect(QString, QString address, int type)
{
    const nlmain::AccessoryNotice* notice = nlmain::findAccessoryNotice(type);
    if (notice == nullptr) {
        return;
    }
    const bool asked = m_partConnectDialog != nullptr && m_partConnectDialog->takeRequestedDisconnect(address);
    // The empty text also clears the connection flag, which stops a connection notice still
    // waiting for the dialog to close.
    setAccessoryStatus(type, QString());
    // A turntable's open control centre hears of the disconnection itself:
    // the notice shows only while it is hidden. The stabiliser's always.
    const QWidget* centre = type == 0 ? static_cast<QWidget*>(m_tableSetDialog)
                            : type == 2 ? static_cast<QWidget*>(m_humanTableSetDialog)
                                        : nullptr;
    if (asked) {
        // The user disconnected it: a plain notice, nothing to connect again.
        showSysMessage(1, nlmain::noticeText(nlmain::kDisconnectedTitle),
                       PartConnectDialog::requestedDisconnectText(nlmain::noticeText(notice->name)), QString(),
                       QString(), {}, true, false, -1);
    } else if (type == 1 || (centre != nullptr && centre->isHidden())) {
        const NoticeButtonSlot slot = noticeButtonSlot(type, false);
        const std::function<void()> button = [this, slot] { (this->*slot)(); };
        showSysMessage(0, nlmain::noticeText(nlmain::kDisconnectedTitle),
                       nlmain::noticeText(nlmain::kDisconnectedText).arg(nlmain::noticeText(notice->name)), QString(),
                       nlmain::noticeText(nlmain::kConnectButton), button, true, false, -1);
    }
    if (notice->menuAction != 0) {
        if (QAction* menu = action(notice->menuAction)) {
            menu->setChecked(false);
        }
        enableAction(notice->settingsAction, false);
    }
}

void NlMainWindow::slotTableConnect()
{
    showConnectDialog(PartManagement::kDualAxisTurntable);
}

void NlMainWindow::slotStabilizerConnect()
{
    // The dialog opened below is modal and blocks this method, so the system notice is hidden
    // before it and not after.
    if (m_sysMessage != nullptr) {
        m_sysMessage->hideMessage();
    }
    showConnectDialog(PartManagement::kStabiliser);
}

void NlMainWindow::slotHumanTableConnect()
{
    showConnectDialog(PartManagement::kPeopleTurntable);
}

// The one connect dialog, made by the first request: its showing and hiding
// go to the control centre of the turntable that first asked (the dual-axis
// one for the stabiliser too).
void NlMainWindow::showConnectDialog(int accessoryType)
{
    if (m_partConnectDialog == nullptr) {
        m_partConnectDialog = new PartConnectDialog(this);
        m_partConnectDialog->setWindowFlag(Qt::Window);
        if (accessoryType == PartManagement::kPeopleTurntable) {
            connect(m_partConnectDialog, &PartConnectDialog::sigOnShow, m_humanTableSetDialog,
                    &PartSetDialogForHumantable::slotConnectDialogShow);
        } else {
            connect(m_partConnectDialog, &PartConnectDialog::sigOnShow, m_tableSetDialog,
                    &PartSetDialog::slotConnectDialogShow);
        }
    }
    // The dialog is kept and reused, so the page is chosen on each request; otherwise it would
    // open on the page of an earlier one.
    m_partConnectDialog->selectAccessoryType(accessoryType);
    // Returns when the dialog closes. Events are still handled meanwhile, so an accessory can
    // connect while it is open, which is why slotPartConnect defers its notice.
    m_partConnectDialog->exec();
}

void NlMainWindow::slotTableSet()
{
    showControlCentre(m_tableSetDialog);
}

void NlMainWindow::slotHumanTableSet()
{
    showControlCentre(m_humanTableSetDialog);
}

// Closing and showing again brings an open control centre to the front.
void NlMainWindow::showControlCentre(QWidget* dialog)
{
    if (dialog == nullptr) {
        return;
    }
    if (dialog->isVisible()) {
        dialog->close();
    }
    dialog->show();
}

// Switches from the manual control centres to the automatic dialog. Both centres are hidden and
// their settings actions disabled, then the shared flag is set, which makes slotPartConnect keep
// those actions disabled on later connections.
void NlMainWindow::slotPartSetAutoClicked()
{
    if (m_tableSetDialog != nullptr) {
        m_tableSetDialog->hide();
        enableAction(ACTION_TABLE_SET, false);
    }
    if (m_humanTableSetDialog != nullptr) {
        m_humanTableSetDialog->hide();
        enableAction(ACTION_HUMAN_TABLE_SET, false);
    }
    if (m_autoTableDialog != nullptr) {
        // Hiding an open dialog first makes the call below a real showing again; show does nothing
        // on a visible widget.
        if (m_autoTableDialog->isVisible()) {
            m_autoTableDialog->hide();
        }
        m_autoTableDialog->show();
    }
    PartManagement::instance()->setAutoShotActive(true);
}

void NlMainWindow::slotStabilizerHelp()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kStabiliserArticle)));
}

// ---- mains power

int NlMainWindow::mainsPowerState(const QString& powerSupplyRoot)
{
    return nlpower::mainsPowerState(powerSupplyRoot);
}

// Warns once that mains power is missing and starts a timer that watches for it to return. A state
// of 0 raises the notice and a state of 1 lets the timer take it down; other values do neither. A
// hidden window gets no notice.
void NlMainWindow::checkPowerPlugged()
{
    if (!isVisible()) {
        return;
    }
    // The flag keeps repeated checks from stacking a second notice on the one still open.
    if (mainsPowerState(m_powerSupplyRoot) != 0 || m_powerTipShowing) {
        return;
    }
    showSysMessage(0, nlmain::noticeText(nlmain::kNoteTitle), nlmain::noticeText(nlmain::kNoMainsText), QString(),
                   nlmain::noticeText(nlmain::kOkButton), [this] { slotPowerTipsConfirmed(); }, false, false, -1);
    // The same notice widget may come back on a later check. The unique connection prevents a
    // second link to it, which would run the slot twice for one hiding.
    if (auto* notice = qobject_cast<CommonSysMessage*>(sysMessageWidget())) {
        connect(notice, &CommonSysMessage::sigHided, this, &NlMainWindow::slotSysMessageDlgClosed,
                Qt::UniqueConnection);
    }
    m_powerTipShowing = true;
    if (m_powerCheckTimer == nullptr) {
        // The timer is made once and reused. It repeats, so it runs until slotSysMessageDlgClosed
        // stops it.
        m_powerCheckTimer = new QTimer(this);
        connect(m_powerCheckTimer, &QTimer::timeout, this, &NlMainWindow::slotCheckPowerPluginTimeout);
    }
    NL_INFO << "timer start";
    m_powerCheckTimer->start(m_scanTipTimings.powerCheckMs);
}

// Hides the notice when mains power is back. It leaves the timer and the flag alone: hiding the
// notice sends its signal, and slotSysMessageDlgClosed then resets both, just as when the user
// closes it.
void NlMainWindow::slotCheckPowerPluginTimeout()
{
    if (m_powerTipShowing && mainsPowerState(m_powerSupplyRoot) == 1) {
        if (auto* notice = qobject_cast<CommonSysMessage*>(sysMessageWidget())) {
            notice->hideMessage();
        }
    }
}

// Ends the watch for mains power when the notice goes away. Clearing the flag allows the next
// checkPowerPlugged to warn again.
void NlMainWindow::slotSysMessageDlgClosed()
{
    NL_INFO << "timer stop";
    if (m_powerCheckTimer != nullptr) {
        m_powerCheckTimer->stop();
    }
    m_powerTipShowing = false;
}

void NlMainWindow::slotPowerTipsConfirmed() {}

void NlMainWindow::slotHideLowPerformanceTip()
{
    auto* notice = qobject_cast<CommonSysMessage*>(sysMessageWidget());
    // The system notice is shared by several messages, so the id is checked first; a notice with
    // another id stays on screen.
    if (notice != nullptr && notice->messageId() == 1) {
        notice->hideMessage();
    }
}

// ---- USB

void NlMainWindow::setUsbToastVisible(bool on)
{
    if (m_usbToast != nullptr) {
        m_usbToast->setVisible(on);
        if (on) {
            // Done on each showing, because the window may have changed its size while the notice
            // was hidden. Raising it then puts it above its sibling widgets.
            positionUsbToast();
            m_usbToast->raise();
        }
    }
}

void NlMainWindow::slotCloseUsbToast()
{
    setUsbToastVisible(false);
}

// ---- notice stacking

namespace {

// Pixels between two stacked notices.
constexpr int kNoticeGap = 8;

// Runs its action when the watched widget shows, hides or changes its
// layout: the system notice at the end of its slide out (the notices it
// pushed aside come back), the view's panels the scan hint keeps clear of.
class LayoutWatcher : public QObject
{
public:
    // The parent owns the watcher. Constructing it does not start the watching: the caller still
    // has to install it as an event filter on the widget.
    LayoutWatcher(QObject* parent, std::function<void()> onChange)
        : QObject(parent)
        , m_onChange(std::move(onChange))
    {
        // layoutNotices looks for this name to see whether the notice already has a watcher, so
        // the two strings must match.
        setObjectName(QStringLiteral("noticeLayoutWatcher"));
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
            // Runs before the watched widget handles the event itself, since an event filter is
            // called first.
            m_onChange();
            break;
        default:
            break;
        }
        // False lets the event go on to the widget; true would swallow it and break its showing
        // and layout.
        return false;
    }

private:
    std::function<void()> m_onChange;
};

} // namespace

// Connects the notices to what moves them: watchers on the overlays reposition the scan hint, and
// a placement function puts toasts into the stack. The overlays must exist by now, as null ones
// are passed over.
void NlMainWindow::initNoticeStack()
{
    // The scan hint keeps clear of the key tips and the view's panels as
    // they come and go (the key tips show after the hint at a preview's
    // start).
    for (QWidget* overlay : {static_cast<QWidget*>(m_operationTips), m_modelColorWidget, m_renderWidget}) {
        if (overlay != nullptr) {
            // Owned by the overlay it watches, so the watcher goes away together with it.
            overlay->installEventFilter(new LayoutWatcher(overlay, [this] { positionClickScanTip(); }));
        }
    }
    // A toast over this window (its central widget, a panel) takes its
    // place in the stack; toasts over other windows keep theirs.
    const QPointer<NlMainWindow> self(this);
    NlToast::setPlacement([self](const QWidget* parent, const QRect& wanted) {
        // The placement function can outlive the window, so it holds a guarded pointer and falls
        // back to the wanted place once the window has gone.
        if (self == nullptr || parent == nullptr || (parent != self && !self->isAncestorOf(parent))) {
            return wanted;
        }
        // The wanted place arrives in the parent's coordinates and is kept in the window's, which
        // layoutNotices works in. With the parent at (0, 60), a wanted corner of (300, 100) is
        // stored as (300, 160).
        self->m_toastWanted = QRect(parent->mapTo(self, wanted.topLeft()), wanted.size());
        self->layoutNotices(true);
        NlToast* toast = NlToast::current();
        // layoutNotices has just moved the toast, so its geometry is the answer, already in its
        // parent's coordinates. A toast under another parent was not meant, and the wanted place
        // stands.
        return toast != nullptr && toast->parentWidget() == parent ? toast->geometry() : wanted;
    });
}

// Works out a wanted place for each visible notice in window coordinates, lets stackUpwards
// separate them, and moves the widgets to the result. Pass true for a toast that is about to show:
// it is still hidden but needs its place already.
void NlMainWindow::layoutNotices(bool toastShowing)
{
    QWidget* central = centralWidget();
    if (central == nullptr) {
        return;
    }
    const QPoint centralAt = central->mapTo(this, QPoint(0, 0));
    // The area runs from the top of the central widget to the bottom of the window. In a window of
    // 1280 by 800 with the central widget at y 60, it is 1280 wide and 740 high and starts at y
    // 60.
    const QRect bounds(0, centralAt.y(), width(), height() - centralAt.y());

    // What stays put: the system notice at rest in the bottom-right corner.
    std::vector<QRect> fixed;
    if (m_sysMessage != nullptr) {
        // The watcher is added here, on the first layout that finds the system notice. The search
        // by name keeps later layouts from adding another.
        if (m_sysMessage->findChild<LayoutWatcher*>(QStringLiteral("noticeLayoutWatcher")) == nullptr) {
            m_sysMessage->installEventFilter(new LayoutWatcher(m_sysMessage, [this] { layoutNotices(); }));
        }
        if (m_sysMessage->isVisible()) {
            // Uses the resting place, not the present position, because the notice may still be
            // sliding in. A notice of 300 by 120 in a window of 1280 by 800 is taken to lie at
            // (980, 680).
            fixed.emplace_back(width() - m_sysMessage->width(), height() - m_sysMessage->height(),
                               m_sysMessage->width(), m_sysMessage->height());
        }
    }

    // Bottom up: the frame counter and the USB notice (it stays until
    // closed), then the passing tips above them. Each wants its own place;
    // the stack moves it only when something lies there.
    NlToast* toast = NlToast::current();
    // The toast is shared by all windows, so it joins this stack only if its parent is this window
    // or something inside it, and if it is visible or about to be.
    const bool toastHere = toast != nullptr && (toastShowing || toast->isVisibleTo(this))
                           && toast->parentWidget() != nullptr
                           && (toast->parentWidget() == this || isAncestorOf(toast->parentWidget()));
    // The array's order is the order of stacking, lowest first. Its positions also tie each widget
    // to its rectangle in wanted and placed.
    QWidget* const stacked[] = {m_framesTip, m_usbToast, m_processStatusTipLabel, toastHere ? toast : nullptr};
    std::vector<QRect> wanted;
    for (QWidget* notice : stacked) {
        if (notice == nullptr || (notice->isHidden() && !(toastShowing && notice == toast))) {
            // An empty rectangle holds the place of a missing or hidden notice. Leaving it out
            // would shift the later ones and move the wrong widgets.
            wanted.emplace_back();
        } else if (notice == m_framesTip) {
            // Bottom right of the central widget, 25 pixels in and 20 up. With that widget 1280 by
            // 740 at (0, 60), a counter of 200 by 40 wants (1055, 740).
            wanted.emplace_back(centralAt.x() + central->width() - notice->width() - 25,
                                centralAt.y() + central->height() - notice->height() - 20, notice->width(),
                                notice->height());
        } else if (notice == m_usbToast) {
            // Centred on the whole window and not on the central widget, with 48 pixels left below
            // it.
            wanted.emplace_back((width() - notice->width()) / 2, height() - notice->height() - 48, notice->width(),
                                notice->height());
        } else if (notice == m_processStatusTipLabel) {
            wanted.emplace_back(centralAt.x() + (central->width() - notice->width()) / 2,
                                centralAt.y() + central->height() - notice->height() - 12, notice->width(),
                                notice->height());
        } else {
            // The corner is the one remembered from the placement request, but the size is the
            // toast's present one.
            wanted.emplace_back(m_toastWanted.topLeft(), notice->size());
        }
    }
    const std::vector<QRect> placed = notices::stackUpwards(wanted, std::move(fixed), kNoticeGap, bounds);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // This test also guards the null entries of the array, whose rectangles were left empty
        // above. It relies on stackUpwards keeping the order and returning empty ones as empty.
        if (!placed[i].isEmpty()) {
            QWidget* notice = stacked[i];
            // Results are in window coordinates, while move expects the parent's, and the notices
            // do not all share one parent.
            notice->move(notice->parentWidget()->mapFrom(this, placed[i].topLeft()));
        }
    }
}

void NlMainWindow::showQuendaCableNotice(QWidget* parent)
{
    NlMessageBox::information(parent, tr("提示"),
                              tr("您正在使用配备M系列芯片的Mac电脑，请使用电脑配备的USB线进行连接QUENDA设备，"
                                 "或自行准备USB 2.0协议的type-c转type-c口线。"),
                              0x400, 0);
}

// ---- phone and companion-scanner imports

QString NlMainWindow::importFolder() const
{
    // A folder set on the window takes precedence over the configured projects folder.
    if (!m_importFolder.isEmpty()) {
        return m_importFolder;
    }
    // Received projects land in the projects folder, numbered beside a
    // project of the same name.
    return NaloScanConfig::projectsFolder();
}

void NlMainWindow::slotPhoneImport()
{
    importSharedProject(0);
}

void NlMainWindow::slotQuendaWirelessImport()
{
    importSharedProject(1);
}

// Receives a project through the connect dialog and passes the outcome to importReceivedProject.
// Unsaved changes are settled and editing is ended before the dialog opens. Mode 0 comes from the
// phone import, mode 1 from the wireless one.
void NlMainWindow::importSharedProject(int mode)
{
    if (isModified()) {
        // Closed prompt or failed save: the import would close the project
        // unsaved, so it does not start.
        if (askSaveProject() != 0) {
            return;
        }
        NaloProjectManager* manager = currentProjectManager();
        if (manager != nullptr && manager->currentDocument() != nullptr) {
            // Reached only when the save prompt returned 0, so the undo history survives if the
            // import is called off.
            manager->currentDocument()->resetUndoStacks();
        }
    }
    finishEditing();
    ConnectPhoneDialog dialog(mode, this);
    const QString folder = importFolder();
    // Creates missing parent folders too and accepts a folder that already exists, so the dialog
    // is given a folder to write to.
    QDir().mkpath(folder);
    dialog.setReceiveFolder(folder);
    if (!dialog.init()) {
        return;
    }
    dialog.showConnectPage();
    dialog.exec();
    // Filled after the dialog has closed, while it still exists to be asked. From here on the
    // import depends on this plain record and not on the dialog.
    SharedImportResult result;
    result.projectReceived = dialog.projectReceived();
    result.projectPath = dialog.receivedProjectPath();
    result.frameworkReceived = dialog.frameworkReceived();
    importReceivedProject(result);
}

// Checks a received project step by step and opens it only if it passes. The current document is
// closed after the last check, so a refused project leaves it open. The result is true only if
// openDocument succeeds; a received marker framework alone still gives false.
bool NlMainWindow::importReceivedProject(const SharedImportResult& result)
{
    if (!result.projectReceived) {
        return false;
    }
    // Set before the checks, so it stays set even if the project is refused.
    // slotStartPageActionTriggered passes it on and clears it.
    m_returnHomeFlag = true;
    const QString folder = importFolder();
    if (folder.isEmpty()
        || !util::isPathInside(QDir(folder).absolutePath().toStdString(),
                               QFileInfo(result.projectPath).absoluteFilePath().toStdString())) {
        NL_WARN << "refused a received project outside the import folder: " << result.projectPath.toStdString();
        NlToast::showToast(tr("收到的工程不在导入文件夹中，未打开"), centralWidget(), nlmain::kKeyTipToastPosition,
                           m_scanTipTimings.keyTipMs);
        return false;
    }
    std::shared_ptr<nl::NaloProject> project;
    nl::openNaloProject(result.projectPath.toStdString(), project);
    if (!project) {
        return false;
    }
    // The device check runs only if the version check has passed, so at most one of them can fail
    // for a project.
    const bool passes = checkProjectVersion(project) && checkProjectDevice(project, 0x200000);
    if (passes && !NaloUtil::isProjectEmpty(project)) {
        setProjectMode(1);
        closeDocument();
        // Sent between closing and opening, so the old document has gone and the new one is not
        // yet there when the receivers run.
        if (result.frameworkReceived) {
            emit sigSelectGlobalMarkerProjNode(nullptr);
        }
        setProjectMode(1);
        return openDocument(result.projectPath);
    }
    // A framework can arrive with an empty project or with one that failed a check. The marker
    // function is then started and the selection signal sent, without opening a document.
    if (result.frameworkReceived) {
        if (passes) {
            setProjectMode(1);
        }
        if (QAction* markers = action(ACTION_FUNC_GLOBAL_MARKERS)) {
            markers->trigger();
        }
        emit sigSelectGlobalMarkerProjNode(nullptr);
    }
    return false;
}

namespace {

// Deletes the companion page (a window without parent) when the main
// window's children go. Made before the page's transfer manager, a child
// of the main window too, so the page and its workers end first.
class CompanionPageOwner : public QObject
{
public:
    explicit CompanionPageOwner(QObject* parent)
        : QObject(parent)
    {
    }
    // Deleting a null page is harmless, so the owner may go before a page was given to it.
    ~CompanionPageOwner() override { delete page; }
    // Owned through this raw pointer: code that deletes the page elsewhere must set it to null, or
    // it would be deleted twice.
    AndroidProjectManageWidget* page = nullptr;
};

} // namespace

// Builds the companion page, its disconnect box and its presence watcher, and links them.
// openCompanionImport calls it on each request, so the test for an existing page makes later calls
// do nothing.
void NlMainWindow::initCompanionImport()
{
    if (m_quendaPage != nullptr) {
        return;
    }
    // Qt deletes children in the order they were added, which is why the owner has to be created
    // before the page.
    auto* owner = new CompanionPageOwner(this);
    AndroidProjectManageWidget* page = new AndroidProjectManageWidget(this, quendapage::companionFolder());
    owner->page = page;
    m_quendaPage = page;
    // What an import brought in joins the recent projects and the start
    // page's list at once.
    connect(page, &AndroidProjectManageWidget::sigProjectsImported, this, [this](const QStringList& files) {
        for (const QString& file : files) {
            importDocument(file);
        }
    });
    CameraManager* camera = m_services.cameraManager;
    // The two hooks form a pair: the first turns the camera's online callback off, the second
    // turns it on again. Without a camera manager both do nothing.
    page->setUsbProbeHooks(
        [camera] {
            if (camera != nullptr) {
                camera->disableOnlineCallback();
            }
        },
        [camera] {
            if (camera != nullptr) {
                camera->enableOnlineCallback();
            }
        });

    m_mtpDisconnectBox =
        new CommonDialog(0, 3, tr("QUENDA断开连接"), tr("请连接设备后重新载入数据"), QString(), tr("确定"), QString(), this);
    // The box has a parent, so it needs the Window flag to be a window of its own. The flags it
    // already had are kept.
    m_mtpDisconnectBox->setWindowFlags(m_mtpDisconnectBox->windowFlags() | Qt::Window | Qt::WindowStaysOnTopHint);

    m_quendaWatcher = new QuendaPresenceWatcher([page] { return page->openDevice(); }, this);
    // Start of a loop: the watcher asks for a probe, the page checks the device, and the answer
    // returns by the connection below. That one is queued, so the watcher handles the answer from
    // the event loop and not in the middle of its own request.
    connect(m_quendaWatcher, &QuendaPresenceWatcher::sigProbeRequested, page,
            &AndroidProjectManageWidget::checkDeviceConnected);
    connect(page, &AndroidProjectManageWidget::sigCheckDeviceConnected, m_quendaWatcher,
            &QuendaPresenceWatcher::slotMtpDeviceConnected, Qt::QueuedConnection);
    connect(page, &AndroidProjectManageWidget::sigDeviceDisconnect, m_quendaWatcher,
            &QuendaPresenceWatcher::slotMtpDevDisconnected, Qt::QueuedConnection);
    connect(m_quendaWatcher, &QuendaPresenceWatcher::sigDeviceArrived, this, [page] {
        // The list is reloaded before the imported projects are marked, so that the marks fall on
        // the new entries.
        page->reloadProjectList();
        page->updateDeviceInfo();
        page->markImportedProjects();
        page->raise();
        page->show();
        page->activateWindow();
    });
    connect(m_quendaWatcher, &QuendaPresenceWatcher::sigDeviceOpenFailed, page,
            &AndroidProjectManageWidget::markDeviceDisconnected);
    // Opened with show and not exec, so the watcher's signal returns at once and its work
    // continues while the box is open.
    connect(m_quendaWatcher, &QuendaPresenceWatcher::sigDisconnectBoxRequested, this,
            [this] { m_mtpDisconnectBox->show(); });
    // Started after all the connections are made, or its first signals would find no receiver.
    m_quendaWatcher->start();
}

void NlMainWindow::onQuendaWiredImport()
{
    openCompanionImport(this);
}

// Brings the companion page to the front if its device is connected, and otherwise shows a modal
// hint over dialogParent. The page is there after the first call, so it is used without a null
// test. Its marks are refreshed because projects may have changed since it was last shown, but the
// list is not reloaded here.
void NlMainWindow::openCompanionImport(QWidget* dialogParent)
{
    initCompanionImport();
    if (m_quendaPage->isDeviceConnected()) {
        m_quendaPage->markImportedProjects();
        m_quendaPage->raise();
        m_quendaPage->show();
        m_quendaPage->activateWindow();
        return;
    }
    QuendaProjImportUnconnectDialog dialog(dialogParent);
    dialog.exec();
}

// Passes the report to the watcher, as the three slots below do with theirs. Before
// initCompanionImport has run there is no watcher, and the report is dropped.
void NlMainWindow::slotMtpDeviceConnected(bool connected)
{
    if (m_quendaWatcher != nullptr) {
        m_quendaWatcher->slotMtpDeviceConnected(connected);
    }
}

void NlMainWindow::slotMtpDevDisconnected()
{
    if (m_quendaWatcher != nullptr) {
        m_quendaWatcher->slotMtpDevDisconnected();
    }
}

void NlMainWindow::slotCheckeMtpTimeout()
{
    if (m_quendaWatcher != nullptr) {
        m_quendaWatcher->slotCheckeMtpTimeout();
    }
}

void NlMainWindow::slotDelayDisconnectedTimeout()
{
    if (m_quendaWatcher != nullptr) {
        m_quendaWatcher->slotDelayDisconnectedTimeout();
    }
}
