/*
 * Builds a companion on disk for the transfer tests: a JSON description, a folder that stands for
 * its storage and a marker file whose presence means plugged in. Tests add device files, plug or
 * unplug, and ask for a manager whose links are loaded from that description. A separate local
 * folder serves as the destination of copies.
 */
#pragma once

#include "MtpDeviceManager.h"
#include "SimulatedCompanion.h"
#include "SimulatedCompanionLink.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <memory>
#include <string>

// A simulated companion in a temporary folder: a description, its storage
// folder ("device") and its plug marker.
class CompanionFixture
{
public:
    // extraJson holds further members without the outer braces, such as a "faults" object, which
    // describe appends after the fixed ones.
    explicit CompanionFixture(const std::string& extraJson = std::string(), bool plugged = true)
    {
        QDir().mkpath(m_dir.file("device/Projects"));
        QDir().mkpath(m_dir.file("device/ScreenRecordings"));
        QDir().mkpath(m_dir.file("device/Screenshots"));
        QDir().mkpath(m_dir.file("local"));
        describe(extraJson);
        if (plugged) {
            plug();
        }
    }

    void describe(const std::string& extraJson)
    {
        // Four backslashes here are two in the file and one in the parsed serial.
        const std::string text = "{\"content\": \"device\", \"plugMarker\": \"plugged\", \"serial\": "
                                 "\"USB\\\\VID_2207&PID_0017\\\\QSIM000000001" "1M2\", \"subType\": \"1M2\", "
                                 "\"battery\": 57, \"storage\": {\"totalGB\": 256, \"freeGB\": 94}" +
                                 (extraJson.empty() ? std::string() : ", " + extraJson) + "}";
        nltest::writeAll(m_dir.file("quenda.json"), QByteArray::fromStdString(text));
    }

    void plug() { nltest::writeAll(m_dir.file("plugged"), "1"); }
    void unplug() { QFile::remove(m_dir.file("plugged")); }

    // A device file under the storage, with its folders.
    void file(const QString& devicePath, const QByteArray& data)
    {
        // devicePath has to start with a slash, as in "/Projects/Scan/a.bin", since it is joined
        // to "device" directly.
        const QString path = m_dir.file("device" + devicePath);
        QDir().mkpath(QFileInfo(path).path());
        nltest::writeAll(path, data);
    }
    void folder(const QString& devicePath) { QDir().mkpath(m_dir.file("device" + devicePath)); }

    QString local(const QString& relative = QString()) const
    {
        // Builds the path without creating the file or its folders.
        return relative.isEmpty() ? m_dir.file("local") : m_dir.file("local/" + relative);
    }
    std::string localStd(const QString& relative = QString()) const { return local(relative).toStdString(); }
    QString root() const { return m_dir.path(); }

    // A manager over this companion alone (polling its marker every 20 ms).
    std::unique_ptr<MtpDeviceManager> manager() const
    {
        std::vector<std::unique_ptr<mtp::DeviceLink>> links;
        // The description is read here, so describe has to run before manager. The marker is
        // polled, so plug and unplug also work afterwards.
        for (mtp::SimulatedCompanion& d : mtp::SimulatedCompanion::loadFolder(m_dir.pathStd())) {
            links.push_back(std::make_unique<mtp::SimulatedCompanionLink>(std::move(d), 20));
        }
        return std::make_unique<MtpDeviceManager>(std::move(links));
    }

private:
    nltest::TempDir m_dir;
};
