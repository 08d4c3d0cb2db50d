#pragma once

// Fixture of the scan state tests: the states over a recording engine, a
// scan manager as their hub (no camera), a real working project and a real
// global-marker library on temporary folders. The render resources are not
// bound to a view: drawing requests are dropped, what the states post to
// the GUI thread is seen through the manager.

#include "IScan.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "ProjectNode.h"
#include "ScanManager.h"
#include "ScanRenderRes.h"
#include "ScanStateBase.h"
#include "ScanSubProject.h"

#include "PointCloud.h"
#include "RecordingScan.h"
#include "ScanRenderData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace sstest {

// The seventeen scan parameters the engine reports.
inline nl::IScan::ParamMap engineParams()
{
    nl::IScan::ParamMap params;
    for (const char* key : {"depth_width", "depth_height", "rgb_width", "rgb_height", "scan_accuracy",
                            "depth_scale", "ir_width", "ir_height", "scan_mode", "scan_object", "scan_texture",
                            "point_pitch", "recommend_point_pitch", "scanner_name", "param_index", "scan_pattern",
                            "model_path"}) {
        params[key] = std::string("v_") + key;
    }
    return params;
}

inline std::shared_ptr<DIZ::PointCloud> cloudOf(int points)
{
    auto cloud = std::make_shared<DIZ::PointCloud>();
    cloud->Resize(points);
    for (int i = 0; i < points; ++i) {
        cloud->SetPointCoord(i, DIZ::Vector3(i * 0.5, (i % 7) * 0.25, (i % 3) * 0.125 + 100.0));
    }
    return cloud;
}

inline bool containsText(const std::vector<std::string>& calls, const std::string& text)
{
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string& c) { return c.find(text) != std::string::npos; });
}

// Position of the first call that begins with name; -1 when none.
inline int callIndex(const std::vector<std::string>& calls, const std::string& name)
{
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind(name + "(", 0) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

class StateFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh pair of projects each time (table tests start over).
        ++m_round;
        m_signals.clear();
        m_added.clear();
        const QString round = QString::number(m_round);
        m_work.closeProject();
        m_library.closeProject();
        ASSERT_TRUE(m_work.newProject(m_dir.path() + QStringLiteral("/work") + round, QStringLiteral("work")));
        ASSERT_TRUE(
            m_library.newProject(m_dir.path() + QStringLiteral("/library") + round, QStringLiteral("library")));
        for (NaloProjectManager* projects : {&m_work, &m_library}) {
            QObject::disconnect(projects, &NaloProjectManager::sigModelAdd, nullptr, nullptr);
            QObject::connect(projects, &NaloProjectManager::sigModelAdd, projects,
                             [this](std::shared_ptr<nl::ProjectNode> node) { m_added.push_back(node->guid()); });
        }
        m_scan = std::make_shared<nltest::RecordingScan>();
        m_scan->setParams(engineParams());
        m_manager = std::make_unique<ScanManager>(nullptr, nullptr);
        m_manager->setProjectManagers(&m_work, &m_library, [this] { return m_projectMode; });
        m_renderRes = std::make_shared<ScanRenderRes>();
        QObject::connect(m_manager.get(), &ScanManager::sigScanStatusMessage, m_manager.get(),
                         [this](int type, int value) { log(QStringLiteral("status(%1,%2)").arg(type).arg(value, 0, 16)); });
        QObject::connect(m_manager.get(), &ScanManager::sigPreviewStart, m_manager.get(),
                         [this] { log(QStringLiteral("manager.previewStart")); });
        QObject::connect(m_manager.get(), &ScanManager::sigFramesTipType, m_manager.get(),
                         [this](int type) { log(QStringLiteral("tip(%1)").arg(type)); });
    }

    void TearDown() override
    {
        ScanManager::setCurrentScanSubProject(nullptr);
        m_states.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A state over the recording engine with the (unbound) render
    // resources, its signals logged.
    template <typename State, typename... Extra>
    State* makeState(Extra&&... extra)
    {
        auto state = std::make_shared<State>(m_scan, m_manager.get(), std::forward<Extra>(extra)...);
        state->init(nullptr, m_renderRes);
        State* raw = state.get();
        QObject::connect(raw, &ScanStateBase::sigScanBegin, raw, [this] { log("scanBegin"); });
        QObject::connect(raw, &ScanStateBase::sigScanStart, raw, [this] { log("scanStart"); });
        QObject::connect(raw, &ScanStateBase::sigScanStop, raw, [this] { log("scanStop"); });
        QObject::connect(raw, &ScanStateBase::sigScanFinish, raw, [this] { log("scanFinish"); });
        QObject::connect(raw, &ScanStateBase::sigPreviewStart, raw, [this] { log("previewStart"); });
        QObject::connect(raw, &ScanStateBase::sigScanFrameCount, raw,
                         [this](int count, bool show) { log(QStringLiteral("count(%1,%2)").arg(count).arg(show)); });
        m_states.push_back(state);
        return raw;
    }

    void setModes(int scanMode, int registMode)
    {
        m_scan->setIntResult("getScanMode", scanMode);
        m_scan->setIntResult("getMarkerRegistMode", registMode);
    }

    // A scan sub-project made as a scan makes it, current for the states.
    std::shared_ptr<nl::ScanSubProject> makeSubProject(NaloProjectManager& projects, const QString& name)
    {
        auto sub = projects.createScanSubProject(name);
        EXPECT_TRUE(sub);
        EXPECT_EQ(projects.saveProject(), NaloProjectManager::SaveOk);
        ScanManager::setCurrentScanSubProject(sub);
        return sub;
    }

    // The project file on disk lists a node of that GUID.
    static bool fileLists(NaloProjectManager& projects, const std::string& guid)
    {
        return nltest::readAll(projects.projectFilePath()).contains(QByteArray::fromStdString(guid));
    }

    QStringList dataFolders(NaloProjectManager& projects) const
    {
        return QDir(QString::fromStdString(projects.project()->directory()) + "/data")
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    void log(const QString& entry) { m_signals.append(entry); }

    nltest::TempDir m_dir;
    NaloProjectManager m_work;
    NaloProjectManager m_library;
    int m_projectMode = 1;
    std::shared_ptr<nltest::RecordingScan> m_scan;
    std::unique_ptr<ScanManager> m_manager;
    std::shared_ptr<ScanRenderRes> m_renderRes;
    std::vector<std::shared_ptr<ScanStateBase>> m_states;
    QStringList m_signals;
    // GUIDs of the sub-projects made since SetUp.
    std::vector<std::string> m_added;
    int m_round = 0;
};

} // namespace sstest
