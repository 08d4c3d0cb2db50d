#include "PartManagement.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

PartManagement::PartManagement() : QObject(nullptr)
{
    // Queued signals of the accessory manager are delivered on the GUI
    // thread, whichever thread asked for the instance first.
    if (QCoreApplication::instance()) {
        moveToThread(QCoreApplication::instance()->thread());
    }
}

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

int PartManagement::currentAccessoryType()
{
    for (int type : {kDualAxisTurntable, kStabiliser, kPeopleTurntable}) {
        if (isAccessoryConnected(type)) {
            m_selected.store(type);
            return type;
        }
    }
    return kNoAccessory;
}

void PartManagement::setAccessoryConnected(int type, bool connected)
{
    if (type < kDualAxisTurntable || type > kPeopleTurntable) {
        return;
    }
    const int bit = 1 << type;
    if (connected) {
        m_connected.fetch_or(bit);
    } else {
        m_connected.fetch_and(~bit);
    }
}

bool PartManagement::isAccessoryConnected(int type) const
{
    return type >= kDualAxisTurntable && type <= kPeopleTurntable && (m_connected.load() & (1 << type)) != 0;
}

void PartManagement::setYValue(int type, float value)
{
    (void)type;
    m_yValue.store(value);
}

void PartManagement::moveToValue(int type, int axis)
{
    if (!isAccessoryConnected(type)) {
        return;
    }
    emit sigMoveAxis(type, axis, axis == 0 ? m_xValue.load() : m_yValue.load());
}

void PartManagement::stopAxis(int type, int axis)
{
    if (!isAccessoryConnected(type)) {
        return;
    }
    emit sigStopAxis(type, axis);
}

void PartManagement::slotTurntableStart()
{
    m_turning.store(true);
}

void PartManagement::slotTurntableStop()
{
    m_turning.store(false);
}

void PartManagement::slotTurntableRoteXAngle()
{
    // One step of the X axis on the selected accessory.
    moveToValue(m_selected.load(), 0);
}

void PartManagement::slotSingleShotFinished()
{
    if (m_turntableFinished.load()) {
        emit sigTurntableFinished();
    }
}
