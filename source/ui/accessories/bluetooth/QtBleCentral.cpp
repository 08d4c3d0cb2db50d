/*
 * Finds Bluetooth Low Energy peripherals and talks to them through Qt, with the Qt objects
 * confined to one worker thread. Operations go through Impl::call, which queues a function on that
 * thread and hands its result or exception back to the waiting caller; calls that only touch
 * guarded fields take a mutex instead. A scan wraps a Low Energy report in a QtBleLink, stores it
 * in the results and passes it to the found callback. A link has to finish connect(), which also
 * discovers services and their characteristics, before services(), writeCommand() or notify() find
 * anything. Callbacks run on the worker thread with no mutex held.
 */
#include "QtBleCentral.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QThread>

#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace nl {

namespace {
// How long a caller waits for queued work; it covers the time in the queue as well as the work
// itself.
constexpr std::chrono::seconds kCallBound{5};
// Starts counting once the attempt has been started on the thread, so connect() can take up to 5 s
// + 20 s before it throws.
constexpr std::chrono::seconds kConnectBound{20};

// Gives the lower-case form without braces, such as "0000180a-0000-1000-8000-00805f9b34fb". find()
// compares these texts exactly, so callers must pass UUIDs in the same form.
std::string uuidText(const QBluetoothUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toStdString();
}
} // namespace

// State shared by the central, its links and the queued work. The agent is created and used on the
// thread only, while results, onFound and scanning are guarded by the mutex because callers read
// or set them from their own threads.
struct QtBleCentral::Impl
{
    QThread thread;
    QObject* context = nullptr; // lives on the thread
    QBluetoothDeviceDiscoveryAgent* agent = nullptr;
    std::mutex mutex;
    std::vector<std::shared_ptr<IBleLink>> results;
    std::function<void(std::shared_ptr<IBleLink>)> onFound;
    bool scanning = false;

    // Runs fn on the thread and returns its result; throws BleError when the
    // thread did not get to it within the bound.
    template <typename T>
    T call(std::function<T()> fn, std::chrono::milliseconds bound = kCallBound)
    {
        // Work posted from the thread itself would wait for an event loop that this very wait is
        // blocking, so it runs in place. That lets a callback, say a notify handler, call
        // writeCommand() directly.
        if (QThread::currentThread() == &thread) {
            return fn();
        }
        // Shared with the queued function, because a caller that gave up after the bound leaves
        // that function in the queue, and it still needs a promise to fill when it runs. For the
        // same reason fn is copied and must own what it uses, which is why the callers capture
        // shared pointers and not this.
        auto promise = std::make_shared<std::promise<T>>();
        auto future = promise->get_future();
        QMetaObject::invokeMethod(
            context,
            [fn, promise] {
                try {
                    promise->set_value(fn());
                } catch (...) {
                    // An exception must not escape into Qt's event loop; stored here, it is thrown
                    // again by future.get() on the caller's thread. The BleError of writeCommand()
                    // and notify() reaches the caller this way.
                    promise->set_exception(std::current_exception());
                }
            },
            Qt::QueuedConnection);
        if (future.wait_for(bound) != std::future_status::ready) {
            throw BleError("Bluetooth thread did not answer");
        }
        return future.get();
    }
};

namespace {

// A peripheral found by Qt's discovery; its controller lives on the thread.
class QtBleLink : public IBleLink, public std::enable_shared_from_this<QtBleLink>
{
public:
    QtBleLink(std::shared_ptr<QtBleCentral::Impl> central, const QBluetoothDeviceInfo& info)
        : m_central(std::move(central)), m_info(info)
    {
    }
    // The last reference can go on a thread other than the controller's, so the deletion is queued
    // to the controller's own thread. The service objects are children of the controller and go
    // with it.
    ~QtBleLink() override
    {
        auto controller = m_controller;
        if (controller) {
            QMetaObject::invokeMethod(controller, [controller] { controller->deleteLater(); }, Qt::QueuedConnection);
        }
    }

    std::string identifier() override { return m_info.name().toStdString(); }
    std::string address() override
    {
        // Some platforms, macOS among them, hide the hardware address and give a device UUID
        // instead. That text keeps its braces, unlike the ones from uuidText().
        return m_info.address().isNull() ? m_info.deviceUuid().toString().toStdString()
                                         : m_info.address().toString().toStdString();
    }
    int16_t rssi() override { return m_info.rssi(); }

    // Works in two stages: call() only starts the attempt, then the caller waits for the promise
    // that startConnect() settles from Qt's signals. The thread stays free to deliver those
    // signals in between, so this must not be called on the Bluetooth thread. A false result means
    // an error or a disconnection came before discovery was complete.
    void connect() override
    {
        auto done = std::make_shared<std::promise<bool>>();
        auto future = done->get_future();
        auto self = shared_from_this();
        m_central->call<bool>([self, done] {
            self->startConnect(done);
            return true;
        });
        if (future.wait_for(kConnectBound) != std::future_status::ready) {
            throw BleError("connection timed out");
        }
        if (!future.get()) {
            throw BleError("connection failed");
        }
    }

    bool isConnected() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connected;
    }

    void disconnect() override
    {
        auto self = shared_from_this();
        m_central->call<bool>([self] {
            if (self->m_controller) {
                self->m_controller->disconnectFromDevice();
            }
            return true;
        });
    }

    uint16_t mtu() override
    {
        // Qt 5 does not tell the negotiated MTU: the payload of the least one.
        return 20;
    }

    // Reads the characteristics from the live service objects, hence on the thread. The list is
    // empty until a connection has found services.
    std::vector<BleService> services() override
    {
        auto self = shared_from_this();
        return m_central->call<std::vector<BleService>>([self] {
            std::vector<BleService> list;
            for (const auto& entry : self->m_services) {
                BleService s;
                s.uuid = entry.first;
                for (const auto& c : entry.second->characteristics()) {
                    s.characteristics.push_back(uuidText(c.uuid()));
                }
                list.push_back(s);
            }
            return list;
        });
    }

    void writeCommand(const std::string& service, const std::string& characteristic, const std::string& data) override
    {
        auto self = shared_from_this();
        m_central->call<bool>([self, service, characteristic, data] {
            auto c = self->find(service, characteristic);
            // The service objects stay in m_services after a disconnection, so finding the
            // characteristic does not prove that the link is up.
            if (!c.first || !self->isConnected()) {
                throw BleError("no such characteristic");
            }
            c.first->writeCharacteristic(c.second, QByteArray::fromStdString(data),
                                         QLowEnergyService::WriteWithoutResponse);
            return true;
        });
    }

    // The subscription belongs to the current service object. A new connect() creates new ones, so
    // notify() has to be called again after it.
    void notify(const std::string& service, const std::string& characteristic,
                std::function<void(std::string)> handler) override
    {
        auto self = shared_from_this();
        m_central->call<bool>([self, service, characteristic, handler] {
            auto c = self->find(service, characteristic);
            if (!c.first) {
                throw BleError("no such characteristic");
            }
            const auto target = c.second.uuid();
            QObject::connect(c.first, &QLowEnergyService::characteristicChanged, c.first,
                             [handler, target](const QLowEnergyCharacteristic& ch, const QByteArray& value) {
                                 // The signal is raised for the whole service; without this test
                                 // the handler would also get the values of its other
                                 // characteristics.
                                 if (ch.uuid() == target) {
                                     handler(value.toStdString());
                                 }
                             });
            const auto cccd = c.second.descriptor(QBluetoothUuid::ClientCharacteristicConfiguration);
            if (cccd.isValid()) {
                // The descriptor takes a little-endian 16-bit value, so the bytes 01 00 mean 1,
                // which turns notifications on. The signal is connected before this write so that
                // the first notification already finds its handler.
                c.first->writeDescriptor(cccd, QByteArray::fromHex("0100"));
            }
            return true;
        });
    }

    void setCallbackOnConnected(std::function<void()> callback) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onConnected = std::move(callback);
    }
    void setCallbackOnDisconnected(std::function<void()> callback) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onDisconnected = std::move(callback);
    }

private:
    // On the thread.
    void startConnect(std::shared_ptr<std::promise<bool>> done)
    {
        if (m_controller) {
            m_controller->deleteLater();
            // The entries point to children of the old controller and would dangle once it is
            // deleted.
            m_services.clear();
        }
        m_controller = QLowEnergyController::createCentral(m_info, m_central->context);
        auto pending = std::make_shared<int>(0);
        auto settled = std::make_shared<bool>(false);
        // Several signals can report the end of one attempt, for example error followed by
        // disconnected, and a second set_value on a promise throws. The first outcome wins and
        // later ones are ignored. The flag needs no lock because these signals all arrive on the
        // thread.
        auto settle = [done, settled](bool ok) {
            if (!*settled) {
                *settled = true;
                done->set_value(ok);
            }
        };
        // The controller's connections hold the link weakly. A strong reference would keep the
        // link alive through its own controller, and the destructor that deletes the controller
        // would never run.
        std::weak_ptr<QtBleLink> weak = weak_from_this();
        auto* controller = m_controller;
        QObject::connect(controller, &QLowEnergyController::connected, controller, [controller] {
            controller->discoverServices();
        });
        QObject::connect(controller, qOverload<QLowEnergyController::Error>(&QLowEnergyController::error), controller,
                         [settle](QLowEnergyController::Error) { settle(false); });
        QObject::connect(controller, &QLowEnergyController::disconnected, controller, [weak, settle] {
            // Ends a pending connect() at once when the link drops during discovery; after a
            // successful connect it does nothing.
            settle(false);
            if (auto self = weak.lock()) {
                std::function<void()> callback;
                {
                    std::lock_guard<std::mutex> lock(self->m_mutex);
                    self->m_connected = false;
                    // Copied under the lock and called after it is released, since the callback
                    // may call isConnected() or replace itself, and both take this non-recursive
                    // mutex.
                    callback = self->m_onDisconnected;
                }
                if (callback) {
                    callback();
                }
            }
        });
        QObject::connect(controller, &QLowEnergyController::discoveryFinished, controller,
                         [weak, controller, pending, settle] {
                             auto self = weak.lock();
                             if (!self) {
                                 return;
                             }
                             const auto uuids = controller->services();
                             *pending = uuids.size();
                             if (uuids.isEmpty()) {
                                 std::lock_guard<std::mutex> lock(self->m_mutex);
                                 // With no services there are no details to wait for, so the link
                                 // counts as connected right away.
                                 self->m_connected = true;
                                 settle(true);
                                 return;
                             }
                             for (const auto& uuid : uuids) {
                                 auto* service = controller->createServiceObject(uuid, controller);
                                 if (!service) {
                                     // No object means no state change will ever be reported for
                                     // this service, so it is taken out of the count.
                                     --*pending;
                                     continue;
                                 }
                                 self->m_services.emplace_back(uuidText(uuid), service);
                                 QObject::connect(service, &QLowEnergyService::stateChanged, service,
                                                  [weak, pending, settle](QLowEnergyService::ServiceState s) {
                                                      if (s != QLowEnergyService::ServiceDiscovered) {
                                                          return;
                                                      }
                                                      // Counts down the services whose details are still
                                                      // outstanding. With three services of which one gave
                                                      // no object, pending goes 3, 2, then 1 and 0 as the
                                                      // other two report, and the last report completes
                                                      // the connection.
                                                      if (--*pending <= 0) {
                                                          if (auto self = weak.lock()) {
                                                              std::lock_guard<std::mutex> lock(self->m_mutex);
                                                              // Set before the promise is settled, so that
                                                              // isConnected() is already true when connect()
                                                              // returns.
                                                              self->m_connected = true;
                                                          }
                                                          settle(true);
                                                      }
                                                  });
                                 service->discoverDetails();
                             }
                         });
        // Comes after the signals are connected, so that no outcome of the attempt can be missed.
        controller->connectToDevice();
    }

    // Runs on the thread. Entries that share a service UUID are searched in turn until one has the
    // characteristic; a null service pointer in the result means not found.
    std::pair<QLowEnergyService*, QLowEnergyCharacteristic> find(const std::string& service,
                                                                const std::string& characteristic)
    {
        for (const auto& entry : m_services) {
            if (entry.first != service) {
                continue;
            }
            for (const auto& c : entry.second->characteristics()) {
                if (uuidText(c.uuid()) == characteristic) {
                    return {entry.second, c};
                }
            }
        }
        return {nullptr, {}};
    }

    std::shared_ptr<QtBleCentral::Impl> m_central;
    // Constant after construction, so the name, address and signal strength can be read on other
    // threads without a lock. They stay as they were when the scan reported them.
    const QBluetoothDeviceInfo m_info;
    QLowEnergyController* m_controller = nullptr; // on the thread
    // Used on the thread only, in the order in which the controller listed the services.
    std::vector<std::pair<std::string, QLowEnergyService*>> m_services;
    // Guards m_connected and the two callbacks.
    std::mutex m_mutex;
    bool m_connected = false;
    std::function<void()> m_onConnected;
    std::function<void()> m_onDisconnected;
};

} // namespace

QtBleCentral::QtBleCentral() : d(std::make_shared<Impl>())
{
    d->thread.setObjectName(QStringLiteral("Bluetooth"));
    d->context = new QObject;
    // An object can only be pushed away from the thread it currently lives on, so the move is made
    // here, by its creator. Work queued before the event loop runs waits in the queue.
    d->context->moveToThread(&d->thread);
    // The agent and the controllers are created as children of the context, so they are deleted
    // with it when the thread finishes.
    QObject::connect(&d->thread, &QThread::finished, d->context, &QObject::deleteLater);
    d->thread.start();
}

QtBleCentral::~QtBleCentral()
{
    // Ends the event loop after the function being run has returned; the wait is needed because a
    // QThread must not be destroyed while it runs.
    d->thread.quit();
    d->thread.wait();
}

std::vector<std::string> QtBleCentral::adapters()
{
    return d->call<std::vector<std::string>>([] {
        std::vector<std::string> list;
        for (const auto& host : QBluetoothLocalDevice::allDevices()) {
            list.push_back(host.address().toString().toStdString());
        }
        return list;
    });
}

bool QtBleCentral::bluetoothEnabled()
{
    try {
        return d->call<bool>([] {
            const auto hosts = QBluetoothLocalDevice::allDevices();
            // Answers the case without an adapter before front(), which must not be called on an
            // empty list.
            if (hosts.isEmpty()) {
                return false;
            }
            QBluetoothLocalDevice local(hosts.front().address());
            return local.isValid() && local.hostMode() != QBluetoothLocalDevice::HostPoweredOff;
        });
    } catch (const BleError&) {
        // A thread that does not answer in time counts as Bluetooth being off, so this call does
        // not pass the BleError on.
        return false;
    }
}

void QtBleCentral::scanStart()
{
    auto impl = d;
    d->call<bool>([impl] {
        // Created on first use and on the thread, so that it lives there. Its signals are
        // connected only here; connecting them on each start would report peripherals several
        // times.
        if (!impl->agent) {
            impl->agent = new QBluetoothDeviceDiscoveryAgent(impl->context);
            std::weak_ptr<Impl> weak = impl;
            auto found = [weak](const QBluetoothDeviceInfo& info) {
                auto self = weak.lock();
                // Discovery may also report classic Bluetooth devices, which are dropped here.
                // Each accepted report gets a link object with its own state.
                if (!self || !(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) {
                    return;
                }
                auto link = std::make_shared<QtBleLink>(self, info);
                std::function<void(std::shared_ptr<IBleLink>)> callback;
                {
                    std::lock_guard<std::mutex> lock(self->mutex);
                    self->results.push_back(link);
                    // Copied so that it can be called without the mutex; the callback may then use
                    // scanGetResults() or scanIsActive().
                    callback = self->onFound;
                }
                if (callback) {
                    callback(link);
                }
            };
            QObject::connect(impl->agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, impl->context, found);
            QObject::connect(impl->agent, &QBluetoothDeviceDiscoveryAgent::finished, impl->context, [weak] {
                if (auto self = weak.lock()) {
                    std::lock_guard<std::mutex> lock(self->mutex);
                    self->scanning = false;
                }
            });
            QObject::connect(impl->agent, qOverload<QBluetoothDeviceDiscoveryAgent::Error>(
                                              &QBluetoothDeviceDiscoveryAgent::error),
                             impl->context, [weak](QBluetoothDeviceDiscoveryAgent::Error) {
                                 if (auto self = weak.lock()) {
                                     std::lock_guard<std::mutex> lock(self->mutex);
                                     self->scanning = false;
                                 }
                             });
        }
        {
            std::lock_guard<std::mutex> lock(impl->mutex);
            impl->results.clear();
            // Set before start(), so that an error raised while starting can clear it again. The
            // lock is released first because the slots for finished and error take the same mutex
            // on this thread.
            impl->scanning = true;
        }
        // 0 removes the time limit: the scan goes on until it is stopped.
        impl->agent->setLowEnergyDiscoveryTimeout(0);
        impl->agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
        return true;
    });
}

void QtBleCentral::scanStop()
{
    auto impl = d;
    d->call<bool>([impl] {
        if (impl->agent) {
            // Called before the mutex is taken, since a signal raised from within stop() could run
            // a slot that locks it.
            impl->agent->stop();
        }
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->scanning = false;
        return true;
    });
}

bool QtBleCentral::scanIsActive()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->scanning;
}

// Sleeps on the caller's thread while reports arrive on the Bluetooth thread, so it must not be
// called on the latter. It begins with empty results, as scanStart() clears them.
void QtBleCentral::scanFor(int milliseconds)
{
    scanStart();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    scanStop();
}

// Returns a copy of the list that shares the links. Results remain after the scan stops, until the
// next scanStart().
std::vector<std::shared_ptr<IBleLink>> QtBleCentral::scanGetResults()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->results;
}

// An empty function turns reporting off. A report already under way may still call the previous
// callback, because it works on its own copy.
void QtBleCentral::setCallbackOnScanFound(std::function<void(std::shared_ptr<IBleLink>)> callback)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->onFound = std::move(callback);
}

} // namespace nl
