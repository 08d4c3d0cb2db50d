#include "BatImportProjDialog.h"
#include "BatchImportRules.h"
#include "DialogAnswerer.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "NlSkin.h"
#include "ProjectConvert.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The rules under test turn this result into Stopped, while kDamaged, like the plain code 1,
// becomes Failed.
constexpr unsigned int kStopped = 0x3070019;
constexpr unsigned int kDamaged = 0x307001A;

// What every stand-in converter of one batch shares.
struct ConverterLog
{
    // Raised on entering convert(), while returned is raised on leaving it; the difference is the
    // number of conversions still running.
    std::atomic<int> started{0};
    std::atomic<int> returned{0};
    std::atomic<bool> blockUntilStopped{false};
    std::atomic<int> delayAfterStopMs{0};
    // Read from the pool threads without a lock, which holds only as long as nobody changes it
    // during a batch.
    QSet<QString> damaged; // old root files that do not convert; set before the batch
    // Guards targets alone; the counters and switches are atomic.
    std::mutex mutex;
    QStringList targets;
};

// Converts by writing "<target>/<name>.nalo"; a damaged project fails, and
// with blockUntilStopped a conversion runs until it is stopped (at most 10 s).
class FakeConverter : public nl::ProjectConvert
{
public:
    explicit FakeConverter(std::shared_ptr<ConverterLog> log)
        : m_log(std::move(log))
    {
    }

    unsigned int convert(std::string oldRootFile, std::string targetFolder, std::string newName) override
    {
        // Counted before any waiting, so a test can poll for the moment when a given number of
        // conversions are under way.
        ++m_log->started;
        const QString target = QString::fromStdString(targetFolder);
        {
            // The lock ends with this block. Holding it through the waits below would make the
            // conversions run one after another.
            std::lock_guard<std::mutex> lock(m_log->mutex);
            m_log->targets << target;
        }
        unsigned int result = 0;
        // Tested first, so a damaged project fails at once even when blockUntilStopped is set.
        if (m_log->damaged.contains(QString::fromStdString(oldRootFile))) {
            result = kDamaged;
        } else if (m_log->blockUntilStopped) {
            QElapsedTimer clock;
            clock.start();
            // The time limit keeps a stop that never arrives from hanging the run: after 10 s the
            // result is kDamaged, and a test expecting Stopped fails instead.
            while (!m_stop && clock.elapsed() < 10000) {
                QThread::msleep(2);
            }
            result = m_stop ? kStopped : kDamaged;
            // Keeps the conversion alive for a while after it has noticed the stop, with returned
            // not yet raised. That is the window in which a dialog that does not wait would be
            // caught.
            QThread::msleep(static_cast<unsigned long>(m_log->delayAfterStopMs.load()));
        } else {
            QThread::msleep(20); // long enough for conversions to overlap
            // Opening for writing creates an empty file but no folder, so the conversion succeeds
            // only if the target folder was made beforehand.
            QFile root(QDir(target).filePath(QString::fromStdString(newName) + QStringLiteral(".nalo")));
            result = root.open(QIODevice::WriteOnly) ? 0 : kDamaged;
        }
        ++m_log->returned;
        return result;
    }
    float progress() override { return 0.0f; }
    // Only raises a flag, which the loop in convert() looks at about every 2 ms; it does not wait
    // for the conversion to end. The flag is never lowered, so a cancelled converter cannot be
    // used for another blocking conversion.
    int cancel() override
    {
        m_stop = true;
        return 0;
    }
    std::string projectName(std::string path) override
    {
        // Strips the folder and the last suffix: "A/scan.kxprj" gives "scan". Projects from
        // different folders can therefore end up with the same name.
        return QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
    }

private:
    std::shared_ptr<ConverterLog> m_log;
    std::atomic<bool> m_stop{false};
};

// Runs action once, as soon as ready() holds, from the running event loop.
void when(std::function<bool()> ready, std::function<void()> action)
{
    // The timer has no owner and deletes itself after firing. While ready() stays false it keeps
    // polling every 5 ms.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, ready, action]() {
        if (!ready()) {
            return;
        }
        // Stopped before the action runs, because actions here process events themselves; another
        // tick during that time would run the action a second time.
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

class BatImportProjDialogTest : public ::testing::Test
{
protected:
    // The thread count belongs to the global pool, so the old value is kept for TearDown. Four
    // threads let the four same-named projects convert at the same time; the stopping tests lower
    // the number to leave projects waiting.
    void SetUp() override
    {
        m_poolThreads = QThreadPool::globalInstance()->maxThreadCount();
        QThreadPool::globalInstance()->setMaxThreadCount(4);
        NaloScanConfig::setSavePath(m_save.path());
        NaloScanConfig::clearRecentProjects();
        log = std::make_shared<ConverterLog>();
    }

    void TearDown() override
    {
        QThreadPool::globalInstance()->setMaxThreadCount(m_poolThreads);
        // The index lives in the folder the importer itself looks in, outside the fixture's own
        // m_old and m_save, so it has to be removed explicitly or the next test would find it.
        QDir(batchimport::previousProjectFolder()).removeRecursively();
        NaloScanConfig::clearRecentProjects();
    }

    // Old projects "<folder>/<file>" listed in the previous version's index.
    QStringList listOldProjects(const QStringList& relativeFiles)
    {
        QStringList paths;
        // Entries are numbered from 0: two files give the keys p0path and p1path, each with the
        // full path. The returned list has the same order, so paths.at(1) is the project behind
        // p1path.
        QString index = QStringLiteral("[General]\n");
        for (int i = 0; i < relativeFiles.size(); ++i) {
            const QString path = m_old.file(relativeFiles.at(i));
            QDir().mkpath(QFileInfo(path).path());
            nltest::writeAll(path, QByteArray("{}"));
            paths << path;
            index += QStringLiteral("p%1path=%2\n").arg(i).arg(path);
        }
        QDir().mkpath(batchimport::previousProjectFolder());
        nltest::writeAll(batchimport::previousProjectFolder() + QStringLiteral("/project.ini"), index.toUtf8());
        return paths;
    }

    // Keeps the default services apart from the converter factory. The lambda holds its own
    // reference to the current log, so replacing log afterwards has no effect on services already
    // handed out. Each call of the factory returns a new converter with its stop flag down.
    BatImportProjDialog::Services services()
    {
        BatImportProjDialog::Services s = BatImportProjDialog::defaultServices();
        auto shared = log;
        s.createConverter = [shared]() { return std::make_shared<FakeConverter>(shared); };
        return s;
    }

    QString saveFolder(const QString& name) const { return QDir(m_save.path()).filePath(name); }

    // Drops the counts, for checks that ask only which statuses occur.
    static QSet<int> asSet(const QVector<int>& v) { return QSet<int>(v.begin(), v.end()); }

    std::shared_ptr<ConverterLog> log;
    nltest::TempDir m_old;
    nltest::TempDir m_save;
    int m_poolThreads = 0;
};

TEST_F(BatImportProjDialogTest, SpaceCheckPassesWithExactlyEqualSpace)
{
    listOldProjects({QStringLiteral("A/first.kxprj")});
    // Measured after the index is written, since the file is part of the size the dialog is
    // expected to compare with the free space.
    const qint64 needed = NaloUtil::directorySize(batchimport::previousProjectFolder());
    ASSERT_GT(needed, 0);
    struct Case
    {
        qint64 free;
        bool runs;
    };
    // Equal space is enough and one byte less is refused. A reported -1 is smaller than the need,
    // yet the batch runs.
    for (const Case& c : {Case{needed, true}, Case{needed - 1, false}, Case{-1, true}}) {
        SCOPED_TRACE(c.free);
        NaloScanConfig::clearRecentProjects();
        // Frees the name again, so that each round can convert into "first" and not into a
        // numbered folder.
        QDir(saveFolder(QStringLiteral("first"))).removeRecursively();
        log = std::make_shared<ConverterLog>();
        nltest::DialogAnswerer answerer;
        BatImportProjDialog dialog;
        BatImportProjDialog::Services s = services();
        QStringList measured;
        s.freeBytes = [&measured, c](const QString& path) {
            measured << path;
            return c.free;
        };
        dialog.setServices(s);

        const int result = dialog.exec();
        EXPECT_EQ(result, c.runs ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(log->started.load(), c.runs ? 1 : 0);
        // One entry means the free space was asked for once, and for the folder the projects are
        // saved to.
        EXPECT_EQ(measured, QStringList({QDir::cleanPath(m_save.path())}));
        if (c.runs) {
            EXPECT_TRUE(answerer.seen().empty());
            EXPECT_EQ(dialog.convertStatuses(), QVector<int>({batchimport::Converted}));
        } else {
            ASSERT_EQ(answerer.seen().size(), 1u);
            EXPECT_TRUE(answerer.seen().front().texts.contains(QStringLiteral("当前磁盘空间不足，请重新选择安装路径")));
            // A refusal happens before the projects get a status, so the list is empty and not
            // filled with Waiting.
            EXPECT_TRUE(dialog.convertStatuses().isEmpty());
        }
    }
}

TEST_F(BatImportProjDialogTest, SameNamedProjectsConvertIntoTheirOwnFolders)
{
    listOldProjects({QStringLiteral("A/scan.kxprj"), QStringLiteral("B/scan.kxprj"), QStringLiteral("C/scan.kxprj"),
                     QStringLiteral("D/other.kxprj")});
    BatImportProjDialog dialog;
    dialog.setServices(services());

    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.convertStatuses(), QVector<int>(4, batchimport::Converted));
    QStringList targets = log->targets;
    // The conversions overlap on several threads, so the order in which they log their targets
    // differs from run to run.
    targets.sort();
    const QStringList expected = {saveFolder("other"), saveFolder("scan"), saveFolder("scan(1)"), saveFolder("scan(2)")};
    EXPECT_EQ(targets, expected);

    // Every new project is in the recent list, after the batch has ended.
    QStringList recent = NaloScanConfig::getRecentProjects();
    recent.sort();
    QStringList roots;
    for (const QString& name : {"other", "scan", "scan(1)", "scan(2)"}) {
        roots << batchimport::newRootFile(m_save.path(), name);
        EXPECT_TRUE(QFileInfo::exists(roots.constLast())) << roots.constLast().toStdString();
    }
    roots.sort();
    EXPECT_EQ(recent, roots);
}

TEST_F(BatImportProjDialogTest, StoppingEndsRunningConversionsAndSkipsWaitingOnes)
{
    listOldProjects({QStringLiteral("A/a.kxprj"), QStringLiteral("B/b.kxprj"), QStringLiteral("C/c.kxprj"),
                     QStringLiteral("D/d.kxprj")});
    // Two threads for four blocking projects fix the picture: two are converting and two are
    // waiting until something stops them.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    log->blockUntilStopped = true;
    nltest::DialogAnswerer answerer;
    answerer.queue({1, 2}); // first "继续导入", then "取消导入"
    BatImportProjDialog dialog;
    dialog.setServices(services());
    QVector<int> afterContinue;
    QSet<int> whileRunning;
    // Registered before exec(), which does not return until the batch is over. Each Escape raises
    // a question that the answerer replies to before keyClick() returns, so the statuses can be
    // read right after it.
    when([this]() { return log->started == 2; }, [&]() {
        whileRunning = asSet(dialog.convertStatuses());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        afterContinue = dialog.convertStatuses();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });

    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(whileRunning, QSet<int>({batchimport::Converting, batchimport::Waiting}));
    EXPECT_EQ(afterContinue.count(batchimport::Converting), 2);
    EXPECT_EQ(afterContinue.count(batchimport::Waiting), 2);
    const QVector<int> statuses = dialog.convertStatuses();
    EXPECT_EQ(statuses.count(batchimport::Stopped), 2);
    // Projects that never began stay Waiting; Stopped is kept for those that were interrupted.
    EXPECT_EQ(statuses.count(batchimport::Waiting), 2);
    EXPECT_EQ(log->started.load(), 2);
    ASSERT_EQ(answerer.seen().size(), 2u);
    EXPECT_TRUE(answerer.seen().at(0).texts.contains(QStringLiteral("取消批量导入")));
    EXPECT_TRUE(NaloScanConfig::getRecentProjects().isEmpty());
    // Stopped projects are not failures, so the failure list stays hidden. isVisibleTo() is used
    // because the dialog itself is already closed, which would make isVisible() false in any case.
    EXPECT_FALSE(dialog.findChild<QListWidget*>()->isVisibleTo(&dialog));
}

TEST_F(BatImportProjDialogTest, ClosingWhileConvertingWaitsForTheConversions)
{
    listOldProjects({QStringLiteral("A/a.kxprj"), QStringLiteral("B/b.kxprj"), QStringLiteral("C/c.kxprj")});
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    log->blockUntilStopped = true;
    log->delayAfterStopMs = 100; // the records are still in use after the stop
    // Created on the heap because it is deleted while exec() is still running; the pointer must
    // not be used after that call.
    auto* dialog = new BatImportProjDialog;
    dialog->setServices(services());
    int returnedAtDestruction = -1;
    // destroyed is emitted by the QObject base, after the dialog's own destructor has finished. A
    // count of 2 at this point shows that the destructor waited for both running conversions.
    QObject::connect(dialog, &QObject::destroyed, [&]() { returnedAtDestruction = log->returned; });
    when([this]() { return log->started == 2; }, [dialog]() { dialog->deleteLater(); });

    // QDialog::exec() notices that its dialog was deleted and returns Rejected.
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
    EXPECT_EQ(returnedAtDestruction, 2);
    EXPECT_EQ(log->started.load(), 2);
}

TEST_F(BatImportProjDialogTest, FailureListShowsOnlyTheDamagedProjects)
{
    const QStringList paths = listOldProjects(
        {QStringLiteral("A/good.kxprj"), QStringLiteral("B/broken.kxprj"), QStringLiteral("C/fine.kxprj")});
    // The converter compares full paths, so the entry has to be the path exactly as written to the
    // index.
    log->damaged.insert(paths.at(1));
    nltest::DialogAnswerer answerer;
    BatImportProjDialog dialog;
    dialog.setServices(services());
    auto* failed = dialog.findChild<QListWidget*>();
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("comDialogRightBtn"));
    auto* progress = dialog.findChild<QProgressBar*>(QStringLiteral("comProcessBarProBar"));
    auto* title = dialog.findChild<QLabel*>(QStringLiteral("titleLabel"));
    ASSERT_TRUE(failed && ok && progress && title);
    EXPECT_FALSE(ok->isVisibleTo(&dialog));
    QStringList shown;
    bool viewRight = false;
    // The failure list becoming visible marks the end of the batch. What it shows is copied here,
    // while the dialog is open, and checked after exec() has returned.
    when([failed]() { return failed->isVisible(); }, [&]() {
        for (int i = 0; i < failed->count(); ++i) {
            shown << failed->item(i)->text();
        }
        // The maximum of 3 is the number of projects in the batch, converted and failed together.
        viewRight = ok->isVisible() && !progress->isVisible() && progress->maximum() == 3
                    && title->text() == QStringLiteral("升级失败");
        // After the batch the close key closes at once, without asking.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });

    // Leaving the failure view by Escape gives Rejected even though two projects were converted;
    // the view's button gives Accepted, as the picture test shows.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(shown, QStringList({QStringLiteral("broken.kxprj")}));
    EXPECT_TRUE(viewRight);
    EXPECT_TRUE(answerer.seen().empty());
    EXPECT_EQ(dialog.convertStatuses(),
              QVector<int>({batchimport::Converted, batchimport::Failed, batchimport::Converted}));
    // The folder reserved for the damaged project is gone again.
    EXPECT_FALSE(QFileInfo::exists(saveFolder(QStringLiteral("broken"))));
    QStringList recent = NaloScanConfig::getRecentProjects();
    recent.sort();
    EXPECT_EQ(recent, QStringList({batchimport::newRootFile(m_save.path(), QStringLiteral("fine")),
                                   batchimport::newRootFile(m_save.path(), QStringLiteral("good"))}));
}

// Only 0 counts as converted and only the stop code as stopped. Paths and statuses are matched by
// position: entries 0 and 2 are Failed, so a.kxprj and c.kxprj are named, without their folders.
TEST(BatchImportRulesTest, StatusesAndFailedNames)
{
    EXPECT_EQ(batchimport::statusForResult(0), batchimport::Converted);
    EXPECT_EQ(batchimport::statusForResult(kStopped), batchimport::Stopped);
    EXPECT_EQ(batchimport::statusForResult(kDamaged), batchimport::Failed);
    EXPECT_EQ(batchimport::statusForResult(1), batchimport::Failed);
    EXPECT_EQ(batchimport::failedFileNames({"/p/a.kxprj", "/p/b.kxprj", "/q/c.kxprj", "/q/d.kxprj"},
                                           {batchimport::Failed, batchimport::Stopped, batchimport::Failed,
                                            batchimport::Waiting}),
              QStringList({"a.kxprj", "c.kxprj"}));
}

TEST_F(BatImportProjDialogTest, PicturesInChineseAndEnglish)
{
    const QString folder =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("artefacts/batchimport"));
    QDir().mkpath(folder);
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    const QStringList paths = listOldProjects({QStringLiteral("A/good.kxprj"), QStringLiteral("B/broken.kxprj"),
                                               QStringLiteral("C/ruined.kxprj")});
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        const QString suffix = english ? QStringLiteral("_en.png") : QStringLiteral("_zh.png");
        for (const QString& name : {"good", "broken", "ruined"}) {
            // The second language repeats the same import, so the folders of the first round are
            // removed to keep the names free.
            QDir(saveFolder(name)).removeRecursively();
        }
        // A new log has to be assigned before services() is called, because the factory keeps the
        // log it finds at that moment.
        log = std::make_shared<ConverterLog>();
        log->damaged = {paths.at(1), paths.at(2)};
        BatImportProjDialog dialog;
        dialog.setServices(services());
        auto* failed = dialog.findChild<QListWidget*>();
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("comDialogRightBtn"));
        when([failed]() { return failed->isVisible(); }, [&]() {
            QCoreApplication::processEvents();
            EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath(QStringLiteral("batchImport_failed") + suffix)));
            EXPECT_EQ(nltest::hasHan(ok->text()), !english);
            // Ends the exec() below; without the click the loop would wait on the failure view.
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);

        // The dialog while it converts.
        BatImportProjDialog running;
        // This dialog is never run, so nothing has sized it yet; adjustSize() fits it to its
        // contents before the picture is taken.
        running.adjustSize();
        EXPECT_TRUE(running.grab().save(QDir(folder).filePath(QStringLiteral("batchImport_running") + suffix)));
    }
    nltest::useEnglish(false);
    qApp->setStyleSheet(previousSheet);
}

} // namespace
