/*
 * Provides what the project manager tests share: sample clouds, a recorder of signals, a closer of
 * message boxes and a fixture with a fresh project. The fixture creates its project in SetUp, so a
 * SignalLog made in a test body starts without the signals of that creation. Both helper objects
 * work for as long as they live and end their connections when they go out of scope.
 */
#pragma once

#include "ModelSubProject.h"
#include "NaloDocument.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "NlMessageBox.h"
#include "PointCloud.h"
#include "ProjectNode.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pmtest {

// A small coloured or plain point cloud.
inline std::shared_ptr<DIZ::PointCloud> makeCloud(int points, bool colour)
{
    auto cloud = std::make_shared<DIZ::PointCloud>(false, colour);
    cloud->Resize(points);
    for (int i = 0; i < points; ++i) {
        // x grows by 0.5 per point, so no two points coincide, while y and z repeat every 7 and 3
        // points. Point 8 lies at (4, 0.25, 0.25).
        cloud->SetPointCoord(i, DIZ::Vector3(i * 0.5, (i % 7) * 0.25, (i % 3) * 0.125));
    }
    return cloud;
}

// Every signal of a manager, in order, as short texts: "project:<name>",
// "project:-" for an empty root, "add:<name>", "remove:<name>",
// "open:<name>", "close:<name>", "current:<name>", "save:<name>",
// "data:<kind>". Signals from other threads are recorded with "@worker".
class SignalLog : public QObject
{
public:
    explicit SignalLog(NaloProjectManager& manager)
    {
        // An empty root is a valid argument of the project signal, so a null node becomes "-"
        // here.
        auto name = [](const std::shared_ptr<nl::ProjectNode>& node) {
            return node ? QString::fromStdString(node->name()) : QStringLiteral("-");
        };
        auto add = [this](const QString& text) {
            // A direct connection runs this in the thread that emitted the signal, which is why
            // the current thread tells where it came from. A queued connection would run it in the
            // log's own thread and hide that.
            events << (QThread::currentThread() == qApp->thread() ? text : text + QStringLiteral("@worker"));
        };
        // The handlers outlive this constructor, so they copy the two local helpers with [=];
        // capturing them by reference would leave them dangling.
        connect(&manager, &NaloProjectManager::sigProjectChanged, this,
                [=](std::shared_ptr<nl::ProjectNode> n) { add("project:" + name(n)); }, Qt::DirectConnection);
        connect(&manager, &NaloProjectManager::sigModelAdd, this,
                [=](std::shared_ptr<nl::ProjectNode> n) { add("add:" + name(n)); }, Qt::DirectConnection);
        connect(&manager, &NaloProjectManager::sigModelRemove, this,
                [=](std::shared_ptr<nl::ProjectNode> n) { add("remove:" + name(n)); }, Qt::DirectConnection);
        connect(&manager, &NaloProjectManager::sigModelOpen, this,
                [=](NaloDocument*, std::shared_ptr<nl::ProjectNode> n) { add("open:" + name(n)); },
                Qt::DirectConnection);
        connect(&manager, &NaloProjectManager::sigModelClose, this,
                [=](NaloDocument*, std::shared_ptr<nl::ProjectNode> n) { add("close:" + name(n)); },
                Qt::DirectConnection);
        connect(&manager, &NaloProjectManager::sigCurrentNodeChanged, this,
                [=](std::shared_ptr<nl::ProjectNode> n) { add("current:" + name(n)); }, Qt::DirectConnection);
        connect(&manager, &NaloProjectManager::sigSave, this,
                [=](std::shared_ptr<nl::ProjectNode> n) { add("save:" + name(n)); }, Qt::DirectConnection);
        connect(&manager, &NaloProjectManager::sigDocumentDataChanged, this,
                [=](NaloDocument* document, ModelDataType type) {
                    // Gets one entry for each "data:" text, so the n-th sender belongs to the n-th
                    // such text. The pointers are not owned and serve for comparison.
                    dataSenders << document;
                    add(QStringLiteral("data:%1").arg(static_cast<int>(type)));
                },
                Qt::DirectConnection);
    }

    QStringList events;
    QList<NaloDocument*> dataSenders;
};

// Closes every message box that turns up while it lives and keeps their
// label texts, so that a test never hangs in a modal loop.
class MessageBoxCloser : public QObject
{
public:
    MessageBoxCloser()
    {
        // A modal box runs its own event loop, and timers keep firing in it. That is how a box is
        // closed while the call that opened it is still waiting.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<NlMessageBox*>(QApplication::activeModalWidget())) {
                QStringList texts;
                for (QLabel* label : box->findChildren<QLabel*>()) {
                    texts << label->text();
                }
                // The texts are stored before the box is closed, while its labels certainly exist.
                // One box gives one entry, its labels joined by "|".
                shown << texts.join(QLatin1Char('|'));
                box->done(0);
            }
        });
        // The timer repeats, so boxes that follow one another are closed in turn.
        m_timer.start(20);
    }

    QStringList shown;

private:
    QTimer m_timer;
};

// A manager with a fresh project "proj" in a temporary folder.
class ProjectFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = m_dir.path() + QStringLiteral("/proj");
        // A fatal failure here makes the test framework skip the test body, so tests can rely on
        // an open project.
        ASSERT_TRUE(m_manager.newProject(m_folder, QStringLiteral("proj")));
    }

    QString rootFile() const { return m_folder + QStringLiteral("/proj.nalo"); }

    // With zero or fewer points the model is created without a cloud, and so without a data file.
    std::shared_ptr<nl::ModelSubProject> addModel(const QString& name, int points = 40)
    {
        return m_manager.createModelSubProject(name, points > 0 ? makeCloud(points, false) : nullptr);
    }

    // Members are destroyed in reverse order, so the manager is gone before the folder its files
    // lie in.
    nltest::TempDir m_dir;
    QString m_folder;
    NaloProjectManager m_manager;
};

} // namespace pmtest
