/*
 * Puts a pair of project managers into the application context for the length of a test, so that
 * an edit page built in the test finds its current document through them. SetUp registers the
 * managers before a test body runs, open() makes a scan project on disk and loads it as a
 * manager's current document, and TearDown undoes this in the reverse direction. PageOutput
 * listens beside a page and turns its result signals into strings that a test can compare.
 */
#pragma once

// Project managers registered with the application context, and copies of
// the document tests' real scan sub-project opened through them.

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

#include <memory>
#include <string>

namespace edittest {

// What a page told the user (results arrive queued from the worker).
struct PageOutput : QObject
{
    explicit PageOutput(EditPageBase& page)
    {
        // Passing this as the context object runs the lambda in this object's thread, so a queued
        // result is stored only once the test processes events.
        connect(&page, &EditPageBase::sigDisplayReuslt, this,
                [this](QString title, QString text, QString detail, QString button, bool success) {
                    // The four-argument arg() fills the places in one pass, so a percent sign
                    // inside a text is not taken as a place. A failure with an empty detail reads
                    // "fail:错误提示:平滑失败::确定".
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
        // The mode is read at each call, so a test can change m_mode after SetUp.
        managers.projectMode = [this] { return m_mode; };
        appctx::setManagers(managers);
    }

    void TearDown() override
    {
        // The projects are closed while the context still knows the managers.
        m_work.closeProject();
        m_library.closeProject();
        appctx::clearManagers();
        // No event loop runs between tests, so objects waiting in deleteLater() are deleted here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A copy of the fixture's scan (with fused cloud and mesh) opened by
    // manager, its document current.
    ScanDocument* open(NaloProjectManager& manager, std::shared_ptr<nl::ProjectNode>* nodeOut = nullptr)
    {
        scanfixture::ScanProject scan;
        std::string why;
        // The counter gives p1, p2 and so on, so two projects opened in one test never share a
        // folder.
        const std::string folder = m_dir.pathStd() + "/p" + std::to_string(++m_projects);
        if (!scanfixture::makeScanProject(folder, scan, why)) {
            ADD_FAILURE() << why;
            return nullptr;
        }
        // The path is copied out first, because the next line resets the whole scan description
        // before the manager opens the files.
        const std::string rootFile = scan.rootFile;
        scan = scanfixture::ScanProject();
        if (!manager.openProject(QString::fromStdString(rootFile))) {
            ADD_FAILURE() << "cannot open " << rootFile;
            return nullptr;
        }
        std::shared_ptr<nl::ProjectNode> node;
        for (const std::shared_ptr<nl::ProjectNode>& n : manager.nodeList()) {
            if (n->name() == scanfixture::kSubProjectName) {
                node = n;
            }
        }
        if (!node || !manager.loadDocument(node)) {
            ADD_FAILURE() << "cannot load the scan";
            return nullptr;
        }
        manager.setCurrentNode(node);
        if (nodeOut != nullptr) {
            *nodeOut = node;
        }
        // The cast gives null for a document of another kind; callers check the result before
        // using it.
        return dynamic_cast<ScanDocument*>(manager.currentDocument());
    }

    // Declared first and so destroyed last: the folder outlives the managers that have projects
    // open in it.
    nltest::TempDir m_dir;
    int m_projects = 0;
    int m_mode = 1;
    NaloProjectManager m_work;
    NaloProjectManager m_library;
};

} // namespace edittest
