/*
 * Turns requests from the rows into calls on the shared PartManagement, and its signals back into
 * row states, list entries and the saved file. A connect request locks both lists and sets
 * m_connecting until slotPartConnect reports success or failure. The connected flags and
 * m_connectedParts are kept per kind, while m_requestedDisconnects remembers by address which
 * disconnections were asked for. The manager pointer may be null; the window then opens with the
 * stored accessories but neither scans nor connects.
 */
#include "PartConnectDialog.h"

#include "CommonDialog.h"
#include "LogRecord.h"
#include "PartAbleListWidget.h"
#include "PartDialogRules.h"
#include "PartFindListWidget.h"
#include "PartSettingFile.h"

#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// The kinds are the consecutive values 0 to 2 and also serve as indexes into the three-element
// chooser arrays. This check keeps choosePartType inside them.
bool isKind(int type)
{
    return type >= PartManagement::kDualAxisTurntable && type <= PartManagement::kPeopleTurntable;
}

} // namespace

PartConnectDialog::PartConnectDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PartConnectDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedWidth(490);
    setStyleSheet(partdialog::styleSheet());
    initUi();
    retranslate();
    setBottomText(tr("保存"));
    // This call uses both lists and the chooser buttons, and loadPartDev adds rows, so both must
    // come after initUi.
    resetPartType();
    loadPartDev();

    m_partManagement = PartManagement::instance();
    if (m_partManagement) {
        connect(m_partManagement, &PartManagement::sigScanFound, this, &PartConnectDialog::slotPartListRefresh);
        connect(m_partManagement, &PartManagement::sigPartDevConnect, this, &PartConnectDialog::slotPartConnect);
        connect(m_partManagement, &PartManagement::sigPartDevDisconnect, this, &PartConnectDialog::slotPartDisConnect);
        connect(m_partManagement, &PartManagement::sigRefreshEnd, this, &PartConnectDialog::slotRefresh);
    }
}

PartConnectDialog::~PartConnectDialog() = default;

int PartConnectDialog::exec()
{
    if (m_partManagement) {
        if (m_partManagement->isBluetoothEnabled()) {
            showScanning();
        } else {
            m_pages->setCurrentWidget(m_bluetoothOffPage);
        }
    }
    // A scan may already be running, but its finds arrive queued and are delivered by the event
    // loop that QDialog::exec starts. Clearing here therefore removes old finds, not new ones.
    m_foundList->clearItems();
    return QDialog::exec();
}

void PartConnectDialog::showScanning()
{
    m_pages->setCurrentWidget(m_devicePage);
    restartScan();
    setSpinner(true);
}

// A scan that is still running (the window was closed with Escape) does not
// report again what it has reported: it is stopped first, so that the
// emptied "可用设备" fills again.
void PartConnectDialog::restartScan(bool timed)
{
    m_partManagement->stopScanDev();
    if (timed) {
        m_partManagement->refreshScanDev();
    } else {
        m_partManagement->startScanDev();
    }
}

// The refresh button and the spinner take turns, so a new scan can't be asked for with the button
// while one is shown as running.
void PartConnectDialog::setSpinner(bool running)
{
    m_refreshButton->setVisible(!running);
    m_spinner->setVisible(running);
    if (running) {
        m_movie->start();
    } else {
        m_movie->stop();
    }
}

void PartConnectDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    emit sigOnShow(true);
}

void PartConnectDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    emit sigOnShow(false);
    // The actions are moved out before they run. One that queues another action then adds to the
    // emptied member and not to the vector being walked, and no action runs twice.
    std::vector<std::function<void()>> waiting;
    waiting.swap(m_whenClosed);
    for (const std::function<void()>& action : waiting) {
        action();
    }
}

void PartConnectDialog::runWhenClosed(std::function<void()> action)
{
    // Calling an empty std::function throws, so one is dropped here and not kept until the dialog
    // hides.
    if (!action) {
        return;
    }
    if (isVisible()) {
        m_whenClosed.push_back(std::move(action));
    } else {
        action();
    }
}

bool PartConnectDialog::takeRequestedDisconnect(const QString& uid)
{
    // QSet::remove tells whether the entry was there, so asking and forgetting are one step. A
    // second call for the same address gives false until a new request is recorded.
    return m_requestedDisconnects.remove(uid);
}

QString PartConnectDialog::requestedDisconnectText(const QString& kindName)
{
    return tr("%1已断开连接").arg(kindName);
}

// The title button and the bottom button: stop scanning, forget what the
// scan found and the chosen type, close.
void PartConnectDialog::closeByRoute()
{
    resetPartType();
    m_foundList->clearItems();
    if (m_partManagement) {
        m_partManagement->stopScanDev();
    }
    close();
}

// ---- type chooser

void PartConnectDialog::setPartType(PartManagement::AccessoriesType type)
{
    if (type != PartManagement::kNoAccessory) {
        choosePartType(type);
    }
}

void PartConnectDialog::selectAccessoryType(int type)
{
    if (isKind(type)) {
        setPartType(static_cast<PartManagement::AccessoriesType>(type));
    }
}

// A value that is no kind leaves the present choice untouched. Otherwise the columns, both lists
// and the button styles change together, and m_partType keeps the choice for rechoosePartType.
void PartConnectDialog::choosePartType(int type)
{
    if (!isKind(type)) {
        return;
    }
    const bool stabiliser = partdialog::stabiliserColumnShown(type);
    const bool turntables = partdialog::turntableColumnsShown(type);
    for (int column : {PartManagement::kDualAxisTurntable, PartManagement::kPeopleTurntable}) {
        m_chooseButtons[column]->setVisible(turntables);
        m_chooseLabels[column]->setVisible(turntables);
    }
    m_chooseButtons[PartManagement::kStabiliser]->setVisible(stabiliser);
    m_chooseLabels[PartManagement::kStabiliser]->setVisible(stabiliser);
    m_knownList->showItemsOfType(type);
    m_foundList->showItemsOfType(type);
    m_partType = type;
    const auto styles = partdialog::chooserStyles(type);
    for (std::size_t column = 0; column < styles.size(); ++column) {
        m_chooseButtons[column]->setStyleSheet(styles[column]);
    }
}

void PartConnectDialog::rechoosePartType()
{
    if (m_partType != partdialog::kAnyType) {
        choosePartType(m_partType);
    }
}

void PartConnectDialog::resetPartType()
{
    m_knownList->showAllItems();
    m_foundList->showAllItems();
    m_partType = partdialog::kAnyType;
    const auto styles = partdialog::chooserStyles(partdialog::kAnyType);
    for (std::size_t column = 0; column < styles.size(); ++column) {
        m_chooseButtons[column]->setStyleSheet(styles[column]);
    }
}

// ---- the known-accessory file

void PartConnectDialog::loadPartDev()
{
    // Each entry goes in at the top, so the file's last entry ends up first: A, B, C shows as C,
    // B, A. If an identifier is repeated, the first entry with it is kept.
    for (const KnownAccessory& entry : PartSettingFile(PartSettingFile::defaultPath()).load()) {
        m_knownList->addPartItem(entry.name, entry.uid, static_cast<PartManagement::AccessoriesType>(entry.type));
    }
}

void PartConnectDialog::savePartDev(const QString& name, const QString& uid, int type)
{
    PartSettingFile(PartSettingFile::defaultPath()).save(name, uid, type);
}

void PartConnectDialog::removePartDev(const QString& uid)
{
    PartSettingFile(PartSettingFile::defaultPath()).remove(uid);
}

// ---- scanning, connecting, forgetting

bool PartConnectDialog::isTypeConnected(int type) const
{
    switch (type) {
    case PartManagement::kDualAxisTurntable:
        return m_turntableConnected;
    case PartManagement::kStabiliser:
        return m_stabilizerConnected;
    case PartManagement::kPeopleTurntable:
        return m_humantableConnected;
    // Any other value counts as not connected, so callers need not check the type first.
    default:
        return false;
    }
}

void PartConnectDialog::setTypeConnected(int type, bool connected)
{
    switch (type) {
    case PartManagement::kDualAxisTurntable:
        m_turntableConnected = connected;
        break;
    case PartManagement::kStabiliser:
        m_stabilizerConnected = connected;
        break;
    case PartManagement::kPeopleTurntable:
        m_humantableConnected = connected;
        break;
    default:
        break;
    }
}

void PartConnectDialog::setListsEnabled(bool enabled)
{
    m_knownList->setItemsEnabled(enabled);
    m_foundList->setItemsEnabled(enabled);
}

void PartConnectDialog::slotPartListRefresh(QString name, QString uid, PartManagement::AccessoriesType type)
{
    NL_INFO << "--BLE_DEV -- : " << name << "  id: " << uid << "  type:" << static_cast<int>(type);
    if (!m_partManagement || !partdialog::listsFoundAccessory(type, m_knownList->containsPart(name, uid))) {
        return;
    }
    m_foundList->addPartItem(name, uid, type);
    // The filter hides rows that exist when it is applied. It is applied again after each find, so
    // that a row of another kind does not stay visible.
    rechoosePartType();
}

void PartConnectDialog::slotToConnectDev(QString name, QString uid, PartManagement::AccessoriesType type)
{
    m_refreshButton->setEnabled(false);
    if (!m_partManagement) {
        return;
    }
    setListsEnabled(false);
    // Set before the old accessory is disconnected, because slotPartDisConnect reads it to decide
    // whether the lists may be unlocked.
    m_connecting = true;
    // One accessory per kind: the one connected now makes way for the new one.
    if (isTypeConnected(type)) {
        // The record is there whenever the flag is true, since slotPartConnect sets both. With X
        // connected and Y of the same kind requested, X is marked and disconnected, then Y is
        // connected.
        const BluetoothDeviceInfo& old = m_connectedParts[type];
        m_requestedDisconnects.insert(QString::fromStdString(old.address));
        m_partManagement->disConnectPartDev(QString::fromStdString(old.name), QString::fromStdString(old.address),
                                            type);
    }
    m_partManagement->connectPartDev(name, uid, type);
}

void PartConnectDialog::slotToDisConnectDev(QString name, QString uid, PartManagement::AccessoriesType type)
{
    if (!m_partManagement) {
        return;
    }
    // Noted before the call, so that the entry is in place when the disconnect notice is handled.
    m_requestedDisconnects.insert(uid);
    m_partManagement->disConnectPartDev(name, uid, type);
    // m_connecting is not set here, so the disconnect notice itself unlocks the lists unless a
    // connection is also under way.
    setListsEnabled(false);
}

void PartConnectDialog::slotPartConnect(QString name, QString uid, PartManagement::AccessoriesType type, bool ok)
{
    m_refreshButton->setEnabled(true);
    m_connecting = false;
    if (!ok) {
        // The request may have come from either list, so both are told; the known list ignores an
        // identifier it does not hold. This comes before the modal message, so that the row stops
        // waiting while the message is open.
        m_knownList->setConnectStatus(name, uid, false);
        m_foundList->setConnectStatus(name, uid, false);
        setListsEnabled(true);
        CommonDialog failed(0, 3, tr("连接失败"), tr("当前设备连接失败，请重新连接设备"), QString(), tr("确定"),
                            QString(), nullptr);
        failed.setWindowFlag(Qt::Window);
        failed.exec();
        return;
    }
    setTypeConnected(type, true);
    // Connected again: an earlier request to disconnect it is spent.
    m_requestedDisconnects.remove(uid);
    if (!m_knownList->containsPart(name, uid)) {
        // A new row starts as disconnected. The setConnectStatus call after this block marks it
        // connected, just as it does for a row that was already listed.
        m_knownList->addPartItem(name, uid, type);
        m_foundList->setConnectStatus(name, uid, true);
        m_foundList->removePartItem(name, uid);
    }
    m_knownList->setConnectStatus(name, uid, true);
    setListsEnabled(true);
    BluetoothDeviceInfo record;
    record.name = name.toStdString();
    record.address = uid.toStdString();
    record.type = type;
    // Keeps the name and address that slotToConnectDev needs to disconnect this accessory when
    // another of its kind replaces it. The entry stays after a disconnection; the connected flag
    // tells whether it is current.
    m_connectedParts[type] = record;
    savePartDev(name, uid, type);
}

void PartConnectDialog::slotPartDisConnect(QString name, QString uid, PartManagement::AccessoriesType type)
{
    setTypeConnected(type, false);
    m_knownList->setConnectStatus(name, uid, false);
    // During a replacement this notice concerns the old accessory. The lists stay locked until
    // slotPartConnect reports on the new one, so no second request can start in between.
    if (!m_connecting) {
        setListsEnabled(true);
    }
}

// The row and the file entry go together; with the entry left behind, loadPartDev would list the
// accessory again in the next dialog built. Disconnecting is not done here: a connected row asks
// for that first with its own signal.
void PartConnectDialog::slotDisPart(QString name, QString uid)
{
    m_knownList->removePartItem(name, uid);
    removePartDev(uid);
}

void PartConnectDialog::slotRefresh()
{
    setSpinner(false);
}
