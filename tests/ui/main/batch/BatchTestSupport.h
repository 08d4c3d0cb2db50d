/*
 * Builds a two-scan project in a temporary folder and holds the objects that batch tests run
 * against. makeTwoScanProject clones the fixture's scan on disk. SetUp registers the manager but
 * opens nothing, so a test calls openProject before it uses node(), the frame or the table.
 * openProject indexes the nodes by name and then builds the frame and, for a non-zero action, the
 * model and the table. TearDown releases the views before it closes the project. treeDigest gives
 * a value by which a folder can be compared before and after a run.
 */
#pragma once

// A project of two real fixture scans ("scan 1", "scan 2": copies of the
// document tests' scan, step 4) opened by a project manager registered with
// the application context, a work frame on stand-in views and the model
// table over the project.

#include "FrameStandIns.h"
#include "ScanProjectFixture.h"
#include "TestSupport.h"

#include "AppContext.h"
#include "ModelInfoModel.h"
#include "ModelInfoTableView.h"
#include "NaloFrame.h"
#include "NaloProjectManager.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace batchtest {

using NodePtr = std::shared_ptr<nl::ProjectNode>;

// Stops at the first failure and leaves what was copied so far. QFile::copy does not overwrite, so
// the target folder should be new.
inline bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to)) {
        return false;
    }
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keeps the part below from, including its slash: with from "/a/s", the path "/a/s/x/y"
        // becomes to + "/x/y". This relies on from having no slash at its end.
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target)) {
                return false;
            }
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

// A digest of every file below folder (names and contents), but the one
// named except.
inline QByteArray treeDigest(const QString& folder, const QString& except = QString())
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        // Compares the bare file name, so a file of that name is left out in every subfolder.
        if (except.isEmpty() || it.fileName() != except) {
            files << f;
        }
    }
    // The iterator promises no order, and the digest depends on it.
    files.sort();
    for (const QString& f : files) {
        // The name goes in with its folder path, so a renamed file changes the digest, and digests
        // of two different folders differ even with equal contents.
        hash.addData(f.toUtf8());
        QFile file(f);
        if (file.open(QIODevice::ReadOnly)) {
            hash.addData(&file);
        }
    }
    return hash.result();
}

// The fixture's project with its scan copied once more as "scan 2".
inline bool makeTwoScanProject(const std::string& folder, std::string& rootFile, std::string& why)
{
    scanfixture::ScanProject scan;
    if (!scanfixture::makeScanProject(folder, scan, why)) {
        return false;
    }
    rootFile = scan.rootFile;
    // Read before the reset below, which clears the fixture object and its paths.
    const QString from = QString::fromStdString(scan.subFolder);
    scan = scanfixture::ScanProject(); // closes the copy
    // The same guid must end up in three places: the folder name under data, the scan's property
    // file and the node entry of the root file.
    const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const QString to = QString::fromStdString(folder) + QStringLiteral("/data/") + guid;
    if (!copyTree(from, to)) {
        why = "cannot copy the scan";
        return false;
    }
    QFile property(to + QStringLiteral("/property.nlproj"));
    if (!property.open(QIODevice::ReadOnly)) {
        why = "no property file";
        return false;
    }
    QJsonObject props = QJsonDocument::fromJson(property.readAll()).object();
    // Closed before the file is rewritten under the same name.
    property.close();
    props[QStringLiteral("guid")] = guid;
    if (!nltest::writeAll(property.fileName(), QJsonDocument(props).toJson())) {
        why = "cannot write the property file";
        return false;
    }
    QFile root(QString::fromStdString(rootFile));
    if (!root.open(QIODevice::ReadOnly)) {
        why = "no root file";
        return false;
    }
    QJsonObject project = QJsonDocument::fromJson(root.readAll()).object();
    root.close();
    QJsonArray nodes = project[QStringLiteral("nodes")].toArray();
    // A JSON value copy, so changing guid and name leaves the first entry as it is, and the other
    // fields carry over to the second scan.
    QJsonObject second = nodes.at(0).toObject();
    second[QStringLiteral("guid")] = guid;
    second[QStringLiteral("name")] = QStringLiteral("scan 2");
    nodes.append(second);
    // toArray returned a copy, so the longer array has to be stored back into the project object.
    project[QStringLiteral("nodes")] = nodes;
    if (!nltest::writeAll(root.fileName(), QJsonDocument(project).toJson())) {
        why = "cannot write the root file";
        return false;
    }
    return true;
}

class BatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The context keeps a raw pointer to m_manager and a lambda that captures this. Both
        // belong to the fixture, which is why TearDown clears them.
        appctx::Managers managers;
        managers.workProjects = &m_manager;
        managers.projectMode = [this] {
            // Most tests set no gate, and calling an empty std::function would throw.
            if (m_managerGate) {
                m_managerGate();
            }
            return 1;
        };
        appctx::setManagers(managers);
    }

    void TearDown() override
    {
        // The table goes before the model it shows, and both before the project closes.
        m_table.reset();
        m_model.reset();
        m_frame.reset();
        // Objects released with deleteLater are deleted here, while the manager and the host still
        // exist. Without a running event loop they would otherwise linger.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_manager.closeProject();
        appctx::clearManagers();
    }

    // Opens the two-scan project; with table, the model table over it in
    // batch mode for action, every row checked.
    void openProject(int action = 0)
    {
        std::string why;
        std::string rootFile;
        ASSERT_TRUE(makeTwoScanProject(m_dir.pathStd() + "/p", rootFile, why)) << why;
        // The table's model follows the manager from before the project opens.
        if (action != 0) {
            m_model = std::make_unique<ModelInfoModel>([this] { return &m_manager; }, nullptr);
        }
        ASSERT_TRUE(m_manager.openProject(QString::fromStdString(rootFile)));
        // The names serve as keys, so they must be unique within the project.
        for (const NodePtr& n : m_manager.nodeList()) {
            m_nodes[n->name()] = n;
        }
        ASSERT_TRUE(node("scan 1"));
        ASSERT_TRUE(node("scan 2"));

        m_host.manager = &m_manager;
        NaloFrameServices services;
        services.host = &m_host;
        services.makeContainer = [](bool, QWidget* parent) { return new frametest::FrameView(parent); };
        m_frame = std::make_unique<NaloFrame>(nullptr, services);

        if (action != 0) {
            m_table = std::make_unique<ModelInfoTableView>();
            m_table->setModel(m_model.get());
            m_table->initModelView();
            m_table->setEditAction(action);
            m_table->setTableMode(nlPrj::BatchProcessingMode);
            m_table->slotAllModelItemSelected(true);
        }
    }

    // Returns null for an unknown name and, unlike operator[], adds no entry to the map.
    NodePtr node(const std::string& name) const
    {
        auto it = m_nodes.find(name);
        return it == m_nodes.end() ? NodePtr() : it->second;
    }
    // Dereferences the node, so the name must belong to an opened project.
    QString folderOf(const std::string& name) const
    {
        return QString::fromStdString(m_dir.pathStd() + "/p/data/" + node(name)->guid());
    }

    // Declared first and so destroyed last, after the manager and everything else that may hold
    // files in the folder.
    nltest::TempDir m_dir;
    NaloProjectManager m_manager;
    frametest::FakeFrameHost m_host;
    std::unique_ptr<NaloFrame> m_frame;
    std::unique_ptr<ModelInfoModel> m_model;
    std::unique_ptr<ModelInfoTableView> m_table;
    std::map<std::string, NodePtr> m_nodes;
    // Runs (on the worker) when the worker asks for the project manager.
    std::function<void()> m_managerGate;
};

} // namespace batchtest
