/*
 * Gives the device tests a recorder for library notifications and a fixture that empties the
 * simulation before and after each test. The library calls the static handlers with the recorder
 * as user pointer; they copy what they get under the mutex and then wake waitFor, in which a test
 * blocks until its condition holds. A test adds its device before it calls connect.
 */
#include "KxTestSupport.h"

#include <algorithm>

namespace kxtest {

void Recorder::onChange(const std::vector<kx::CameraInfo>& arrived, const std::vector<kx::CameraInfo>& left,
                        void* user)
{
    // The user pointer must be the Recorder given at registration, and that object must outlive
    // the handler.
    auto* self = static_cast<Recorder*>(user);
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        for (const auto& info : arrived) {
            self->m_arrived.push_back(kx::infoText(info.serialNumber));
        }
        for (const auto& info : left) {
            self->m_left.push_back(kx::infoText(info.serialNumber));
        }
        ++self->m_calls;
    }
    // Notified after the lock is gone, so a woken waiter can take the mutex at once.
    self->m_changed.notify_all();
}

void Recorder::onMessage(const char* text, std::int32_t length, void* user)
{
    auto* self = static_cast<Recorder*>(user);
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        // Built from the given length, so the text needs no terminating zero.
        self->m_messages.emplace_back(text, static_cast<std::size_t>(length));
        ++self->m_calls;
    }
    self->m_changed.notify_all();
}

std::vector<std::string> Recorder::arrived() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrived;
}

std::vector<std::string> Recorder::left() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_left;
}

std::vector<std::string> Recorder::messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

int Recorder::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

bool Recorder::waitFor(const std::function<bool()>& pred, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // The mutex is not recursive: a condition that calls messages() or arrived() would
        // deadlock if it were still held. It is taken again because wait_for expects to own it
        // when the condition returns.
        lock.unlock();
        const bool done = pred();
        lock.lock();
        return done;
    });
}

void KxTest::SetUp()
{
    kx::sim::reset(m_emptyDir.pathStd());
    m_system = kx::getSystemPtr();
    ASSERT_TRUE(m_system);
}

void KxTest::TearDown()
{
    kx::sim::reset(m_emptyDir.pathStd());
}

void KxTest::addDevice(const DeviceText& device)
{
    ASSERT_EQ(kx::sim::addDevice(device.text(), m_dir.pathStd(), device.online), kx::ErrorCode::Ok);
}

std::shared_ptr<kx::ICamera> KxTest::connect(const std::string& serial)
{
    auto camera = kx::getCameraPtr();
    EXPECT_EQ(camera->setAccessKey(kKey), kx::ErrorCode::Ok);
    // A failed connection is recorded, yet the camera is still returned, so the caller runs on.
    EXPECT_EQ(camera->connect(kx::makeCameraInfo("", serial, "", "", "")), kx::ErrorCode::Ok);
    return camera;
}

kx::StreamInfo KxTest::streamOf(const std::shared_ptr<kx::ICamera>& camera, std::int32_t stream,
                                std::int32_t format)
{
    std::vector<kx::StreamInfo> list;
    EXPECT_EQ(camera->getStreamInfos(stream, list), kx::ErrorCode::Ok);
    for (const auto& info : list) {
        if (info.format == format) {
            return info;
        }
    }
    ADD_FAILURE() << "no stream of format " << format;
    // Lets the caller continue after the recorded failure, with a stream of zero size.
    return kx::StreamInfo{format, 0, 0, 0.0f};
}

bool contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace kxtest
