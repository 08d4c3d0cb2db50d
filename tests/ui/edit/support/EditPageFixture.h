#pragma once

// Project managers registered with the application context, copies of the
// document tests' real scan sub-project opened through them, and a batch
// processing that records what a page hands it.

#include "ScanProjectFixture.h"
#include "TestSupport.h"

#include "AppContext.h"
#include "EditPageBase.h"
#include "NaloProjectManager.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace edittest {

// The batch processing as a page sees it: what it was handed.
struct BatchLog
{
    bool accept = true;
    int prepares = 0;
    int type = -1;
    BatchParams params;
    int runs = 0;
};

class RecordingBatch : public IBatchModelProcessor
{
public:
    explicit RecordingBatch(std::shared_ptr<BatchLog> log) : m_log(std::move(log)) {}
    bool prepare(int type, const BatchParams& params) override
    {
        ++m_log->prepares;
        m_log->type = type;
        m_log->params = params;
        return m_log->accept;
    }
    void exec() override { ++m_log->runs; }

private:
    std::shared_ptr<BatchLog> m_log;
};

// What a page told the user (results arrive queued from the worker).
struct PageOutput : QObject
{
    explicit PageOutput(EditPageBase& page)
    {
        connect(&page, &EditPageBase::sigDisplayReuslt, this,
                [this](QString title, QString text, QString detail, QString button, bool success) {
                    results << (success ? QStringLiteral("ok:") + text
                                        : QStringLiteral("fail:%1:%2:%3:%4").arg(title, text, detail, button));
                });
        connect(&page, &EditPageBase::sigExitBatchProcess, this, [this] { ++batchExits; });
    }
    QStringList results;
    int batchExits = 0;
};

class EditPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        appctx::Managers managers;
        managers.workProjects = &m_work;
        managers.globalMarkerProjects = &m_library;
        managers.projectMode = [this] { return m_mode; };
        appctx::setManagers(managers);
    }

    void TearDown() override
    {
        m_work.closeProject();
        m_library.closeProject();
        appctx::clearManagers();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Properties of the sub-project by id.
    using Properties = std::map<int, std::string>;

    // A copy of the fixture's scan (with fused cloud and mesh) opened by
    // manager, its document current: `before` is set on the sub-project
    // before its document loads (the engine reads it), `after` once it is
    // loaded (only the pages read it).
    ScanDocument* open(NaloProjectManager& manager, std::shared_ptr<nl::ProjectNode>* nodeOut = nullptr,
                       const Properties& before = {}, const Properties& after = {})
    {
        scanfixture::ScanProject scan;
        std::string why;
        const std::string folder = m_dir.pathStd() + "/p" + std::to_string(++m_projects);
        if (!scanfixture::makeScanProject(folder, scan, why)) {
            ADD_FAILURE() << why;
            return nullptr;
        }
        m_rootFile = scan.rootFile;
        m_folder = QString::fromStdString(scan.subFolder);
        scan = scanfixture::ScanProject();
        if (!manager.openProject(QString::fromStdString(m_rootFile))) {
            ADD_FAILURE() << "cannot open " << m_rootFile;
            return nullptr;
        }
        std::shared_ptr<nl::ProjectNode> node;
        for (const std::shared_ptr<nl::ProjectNode>& n : manager.nodeList()) {
            if (n->name() == scanfixture::kSubProjectName) {
                node = n;
            }
        }
        if (!node) {
            ADD_FAILURE() << "no scan sub-project";
            return nullptr;
        }
        for (const auto& [id, value] : before) {
            node->setProperty(id, value);
        }
        if (!manager.loadDocument(node)) {
            ADD_FAILURE() << "cannot load the scan";
            return nullptr;
        }
        for (const auto& [id, value] : after) {
            node->setProperty(id, value);
        }
        manager.setCurrentNode(node);
        if (nodeOut != nullptr) {
            *nodeOut = node;
        }
        return dynamic_cast<ScanDocument*>(manager.currentDocument());
    }

    nltest::TempDir m_dir;
    int m_projects = 0;
    // The last opened copy: its project file and sub-project folder.
    std::string m_rootFile;
    QString m_folder;
    int m_mode = 1;
    NaloProjectManager m_work;
    NaloProjectManager m_library;
};

} // namespace edittest
