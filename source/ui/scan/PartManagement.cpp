/*
 * Drives the connected turntables and the stabiliser through one driver per accessory type, held
 * in CurrentConnectParts. An operation names its type; select looks the driver up under
 * m_partsMutex and hands out a copy, and the device is called after the mutex is released. A type
 * can also be marked connected with a null driver, in which case values are still recorded and
 * motion signals still sent, but no device is called. Target values are stored first and sent
 * later by moveToValue. The single instance lives on the GUI thread when an application object
 * exists, and its destructor wakes and joins the workers.
 */
#include "PartManagement.h"

#include "AccessoryText.h"
#include "BluetoothManager.h"
#include "IBluetoothAccessories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

namespace {

// Ranges a dual-axis turntable falls back to when it does not answer.
constexpr float kXSpeedFallback[] = {36.0f, 90.0f};
// Each pair is minimum, then maximum; rangeQuery adds a step of 1.
constexpr float kYSpeedFallback[] = {10.0f, 90.0f};
constexpr float kXValueFallback[] = {0.0f, 360.0f};
constexpr float kYValueFallback[] = {-29.0f, 29.0f};

// Axis 0 is X and 1 is Y. Other numbers are turned away before a signal is sent or a driver is
// called.
bool isMotionAxis(int axis)
{
    return axis == 0 || axis == 1;
}

} // namespace

// Created without a parent, because Qt does not move an object that has one to another thread.
PartManagement::PartManagement() : QObject(nullptr)
{
    // Queued signals of the accessory manager are delivered on the GUI
    // thread, whichever thread asked for the instance first.
    if (QCoreApplication::instance()) {
        moveToThread(QCoreApplication::instance()->thread());
    }
    init();
}

PartManagement::~PartManagement()
{
    // Workers use the manager to the end: wake every wait and join them.
    {
        // The flag is set under the mutex of the pause, so that a worker which tests it under the
        // same mutex cannot miss the wake-up between its test and its sleep.
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_closing.store(true);
    }
    m_pauseCond.notify_all();
    {
        std::lock_guard<std::mutex> lock(m_scanMutex);
        m_isScanning.store(false);
    }
    m_scanCond.notify_all();
    m_connectCond.notify_all();
    if (m_scanWorker.joinable()) {
        m_scanWorker.join();
    }
    waitForWorkers();
    qDebug() << "~PartManagement end";
}

// The lock lets several threads ask first at the same moment and still get one object. Callers
// share the pointer and do not own it.
PartManagement* PartManagement::instance()
{
    static std::mutex mutex;
    static PartManagement* manager = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (!manager) {
        manager = new PartManagement();
    }
    return manager;
}

void PartManagement::init()
{
    if (BluetoothManager::init() != 0) {
        // A failed start of Bluetooth is only logged; the callback and the types below are
        // registered all the same.
        qDebug() << " BluetoothManager init error";
    }
    BluetoothManager::setScanFoundCallback(&PartManagement::onScanFound);
    // Registered under both spellings, because a queued connection can look a type up by the name
    // written in the signal's signature.
    qRegisterMetaType<PartManagement::AccessoriesType>("AccessoriesType");
    qRegisterMetaType<PartManagement::AccessoriesType>("PartManagement::AccessoriesType");
    qRegisterMetaType<Turntableparameter>("Turntableparameter");
}

// ---- connection state

PartManagement::AccessoriesType PartManagement::currentAccessoryType()
{
    // More than a query: the accessory found also becomes m_curPart. The order of the list is the
    // priority, so with both turntables connected the dual-axis one is returned. When nothing is
    // connected, m_curPart is left as it was.
    std::lock_guard<std::mutex> lock(m_partsMutex);
    for (AccessoriesType type : {kDualAxisTurntable, kStabiliser, kPeopleTurntable}) {
        const auto it = CurrentConnectParts.find(type);
        if (it != CurrentConnectParts.end()) {
            m_curPart = it->second;
            return type;
        }
    }
    return kNoAccessory;
}

// currentAccessoryType names just one accessory, so this is how a caller learns that both
// turntables are there.
bool PartManagement::bothTurntablesConnected() const
{
    std::lock_guard<std::mutex> lock(m_partsMutex);
    return CurrentConnectParts.count(kDualAxisTurntable) != 0 && CurrentConnectParts.count(kPeopleTurntable) != 0;
}

bool PartManagement::isAccessoryConnected(int type) const
{
    std::lock_guard<std::mutex> lock(m_partsMutex);
    return CurrentConnectParts.count(type) != 0;
}

// The range test relies on kDualAxisTurntable being the lowest and kPeopleTurntable the highest
// type. The waiters are woken after a disconnect too, and even if nothing changed, so they have to
// test the state again.
void PartManagement::setAccessoryConnected(int type, bool connected)
{
    if (type < kDualAxisTurntable || type > kPeopleTurntable) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_partsMutex);
        if (connected) {
            // emplace leaves an existing entry alone, so marking an accessory connected a second
            // time does not replace its driver with null.
            CurrentConnectParts.emplace(type, nullptr);
        } else {
            removeLocked(type);
        }
    }
    m_connectCond.notify_all();
}

// The caller must hold m_partsMutex. m_curPart is compared before the erase, while the iterator is
// still valid. The version goes back to "0" with the dual-axis turntable, so that confirmsTurnEnd
// does not answer from the firmware of a device that has gone.
void PartManagement::removeLocked(int type)
{
    const auto it = CurrentConnectParts.find(type);
    if (it == CurrentConnectParts.end()) {
        return;
    }
    if (m_curPart == it->second) {
        m_curPart.reset();
    }
    CurrentConnectParts.erase(it);
    m_connectedAddress.erase(type);
    if (type == kDualAxisTurntable) {
        m_version = "0";
    }
}

std::string PartManagement::version() const
{
    std::lock_guard<std::mutex> lock(m_partsMutex);
    return m_version;
}

// version() takes m_partsMutex, which is not recursive, so this must not be called with that mutex
// held.
bool PartManagement::confirmsTurnEnd() const
{
    return nl::versionAtLeast(version(), kConfirmedTurnFirmware);
}

// True means the type is connected, not that there is a driver: the handle may be null, and
// callers test it separately. The copy lets them talk to the device without holding the mutex,
// even if the entry is removed meanwhile. The accessory also becomes m_curPart.
bool PartManagement::select(int type, Driver& driver)
{
    std::lock_guard<std::mutex> lock(m_partsMutex);
    const auto it = CurrentConnectParts.find(type);
    if (it == CurrentConnectParts.end()) {
        return false;
    }
    m_curPart = it->second;
    driver = it->second;
    return true;
}

// ---- typed operations

void PartManagement::getVersion(int type, QString& version)
{
    // The text of the caller stays unchanged without a driver or when the query fails.
    Driver driver;
    if (!select(type, driver) || !driver) {
        return;
    }
    std::string text;
    if (driver->queryVersion(text) == 0) {
        version = QString::fromStdString(text);
    }
}

// Without a driver the three outputs are left untouched, so callers preset them. If a dual-axis
// turntable fails to answer, they get the fallback, for the Y speed 10, 90 and step 1. For other
// types a failed query leaves whatever the driver wrote.
void PartManagement::rangeQuery(int type, int axis, bool speed, float fallbackMin, float fallbackMax,
                                const char* failLine, float& min, float& max, float& step)
{
    Driver driver;
    if (!select(type, driver) || !driver) {
        return;
    }
    const int result =
        speed ? driver->getMotionSpeedRange(axis, min, max, step) : driver->getMotionRange(axis, min, max, step);
    if (result != 0 && type == kDualAxisTurntable) {
        qCritical() << failLine;
        min = fallbackMin;
        max = fallbackMax;
        step = 1.0f;
    }
}

void PartManagement::getXSpeedRange(int type, float& min, float& max, float& step)
{
    rangeQuery(type, 0, true, kXSpeedFallback[0], kXSpeedFallback[1], "getXSpeedRange failed", min, max, step);
}

void PartManagement::getYSpeedRange(int type, float& min, float& max, float& step)
{
    rangeQuery(type, 1, true, kYSpeedFallback[0], kYSpeedFallback[1], "getYSpeedRange failed", min, max, step);
}

void PartManagement::getXValueRange(int type, float& min, float& max, float& step)
{
    rangeQuery(type, 0, false, kXValueFallback[0], kXValueFallback[1], "getXValueRange failed", min, max, step);
}

void PartManagement::getYValueRange(int type, float& min, float& max, float& step)
{
    rangeQuery(type, 1, false, kYValueFallback[0], kYValueFallback[1], "getYValueRange failed", min, max, step);
}

void PartManagement::getYPosition(int type, float* value)
{
    Driver driver;
    if (value == nullptr || !select(type, driver) || !driver) {
        return;
    }
    driver->getCurrentPos(1, *value);
}

void PartManagement::setXSpeed(int type, float speed)
{
    Driver driver;
    if (!select(type, driver)) {
        return;
    }
    // Recorded for a connected accessory even if it has no driver, but not for one that is not
    // connected.
    m_xSpeed.store(speed);
    if (driver) {
        driver->setMotionSpeed(0, speed);
    }
}

void PartManagement::setYSpeed(int type, float speed)
{
    Driver driver;
    if (!select(type, driver)) {
        return;
    }
    m_ySpeed.store(speed);
    if (driver) {
        driver->setMotionSpeed(1, speed);
    }
}

// Sends the target last stored by setXValue or setYValue. The signal goes out before the motion
// starts, and also without a driver, so observers can follow a move that no device makes.
void PartManagement::moveToValue(int type, int axis)
{
    Driver driver;
    if (!isMotionAxis(axis) || !select(type, driver)) {
        return;
    }
    const float value = axis == 0 ? m_xValue.load() : m_yValue.load();
    emit sigMoveAxis(type, axis, value);
    if (driver) {
        driver->startMotion(axis, value);
    }
}

void PartManagement::stopAxis(int type, int axis)
{
    Driver driver;
    if (!isMotionAxis(axis) || !select(type, driver)) {
        return;
    }
    emit sigStopAxis(type, axis);
    if (driver) {
        driver->stopMotion(axis);
    }
}

void PartManagement::resetPosition(int type, int axis)
{
    Driver driver;
    if (!isMotionAxis(axis) || !select(type, driver)) {
        return;
    }
    if (driver) {
        driver->resetPosition(axis);
    }
    // The stored Y target follows the reset: after a target of 15, the next moveToValue on axis 1
    // goes to 0. The X target is kept.
    if (axis == 1) {
        m_yValue.store(0.0f);
    }
}

void PartManagement::setDirection(int type, bool clockwise)
{
    // Stored before the lookup, so unlike the speeds it is remembered even when the accessory is
    // not connected.
    m_isClockwise.store(clockwise);
    Driver driver;
    if (select(type, driver) && driver) {
        driver->setDirection(clockwise ? 1 : 0);
    }
}

void PartManagement::setMute(int type, bool mute)
{
    Driver driver;
    if (select(type, driver) && driver) {
        driver->setMute(mute ? 1 : 0);
    }
}

bool PartManagement::setTraceEnable(int type, int kind, int value)
{
    Driver driver;
    if (!select(type, driver) || !driver) {
        return false;
    }
    return driver->setTraceEnable(kind, value) == 0;
}

bool PartManagement::queryStatus(int type, int kind, int* value)
{
    Driver driver;
    if (value == nullptr || !select(type, driver) || !driver) {
        return false;
    }
    return driver->queryStatus(kind, *value) == 0;
}

void PartManagement::setXValue(int type, float value)
{
    (void)type;
    // Nothing moves yet; moveToValue sends the value. There is one X target for all accessory
    // types, which is why the type is not used.
    m_xValue.store(value);
}

void PartManagement::setYValue(int type, float value)
{
    (void)type;
    m_yValue.store(value);
}

void PartManagement::setTurnYPositions(std::vector<int> positions)
{
    std::lock_guard<std::mutex> lock(m_positionsMutex);
    // An empty list clears the positions but keeps the number of turns: after {-10, 0, 10} the
    // number is 3, and a following {} leaves it at 3. The size is read before the move below
    // empties the argument.
    if (!positions.empty()) {
        m_turnNum.store(static_cast<int>(positions.size()));
    }
    m_yPositions = std::move(positions);
}

std::vector<int> PartManagement::turnYPositions() const
{
    std::lock_guard<std::mutex> lock(m_positionsMutex);
    return m_yPositions;
}
