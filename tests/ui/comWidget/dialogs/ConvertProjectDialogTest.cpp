// Conversion of previous-version projects through the dialog, with the real
// converter on small old-project folders.
#include "CommonDialog.h"
#include "ConvertProjectDialog.h"
#include "ConvertRules.h"
#include "DialogTestSupport.h"
#include "FrameFileConversion.h"
#include "JsonConfig.h"
#include "NaloScanConfig.h"
#include "NlNormalButton.h"
#include "OldProjectFixture.h"
#include "ProjectResult.h"
#include "TestSupport.h"
#include "WidgetTitleBar.h"

#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace convtest;

// Checks the naming, space and clean-up rules of a project conversion, then runs whole conversions
// through the dialog. The fixture sets the save path to a folder in a temporary directory; run()
// hands the dialog an old root file, enters exec() and lets a ModalWatch answer and record the
// message boxes. The conversion works on a thread of its own, so the cancel tests use FrameGate to
// hold that thread at the frame files while they press Escape. The save path and the frame
// converter hook are global, which is why TearDown resets both.
TEST(ConvertRules, NamesRoomAndOutcomes)
{
    const std::pair<const char*, bool> names[] = {{"Bust", true}, {"a.b", true}, {"", false}, {".", false},
                                                  {"..", false},  {"a/b", false}, {"a\\b", false}};
    for (const auto& c : names) {
        EXPECT_EQ(convertrules::isUsableProjectName(QString::fromLatin1(c.first)), c.second) << c.first;
    }
    // Exactly enough room passes: 100 free for 100 needed is accepted, 99 is not. A negative free
    // value is refused when something is needed.
    struct Room
    {
        qint64 free;
        qint64 needed;
        bool ok;
    } rooms[] = {{100, 100, true}, {99, 100, false}, {1000, 0, true}, {-1, 10, false}, {0, 0, true}};
    for (const Room& r : rooms) {
        EXPECT_EQ(convertrules::hasRoomFor(r.free, r.needed), r.ok) << r.free << " " << r.needed;
    }
    EXPECT_EQ(convertrules::outcomeFor(0), convertrules::Outcome::Accept);
    // Cancelled is tied to this one exact code: the next value, 0x307001A, is already a failure,
    // as is 1.
    EXPECT_EQ(convertrules::outcomeFor(0x3070019), convertrules::Outcome::Cancelled);
    EXPECT_EQ(convertrules::outcomeFor(0x307001A), convertrules::Outcome::Failed);
    EXPECT_EQ(convertrules::outcomeFor(1), convertrules::Outcome::Failed);
}

TEST(ConvertRules, TargetFoldersAreNewAndRemovedOnlyInsideTheProjectsFolder)
{
    nltest::TempDir dir;
    const QString projects = dir.file(QStringLiteral("Projects"));
    QDir().mkpath(projects + QStringLiteral("/Bust"));
    QDir().mkpath(projects + QStringLiteral("/Bust(1)"));
    QString name;
    // Bust and Bust(1) are taken, so the counter goes on to 2. The name finally used comes back
    // through the last argument, and a refused name gives an empty path.
    const QString made = convertrules::makeTargetFolder(projects, QStringLiteral("Bust"), &name);
    EXPECT_EQ(name, QStringLiteral("Bust(2)"));
    EXPECT_EQ(made, projects + QStringLiteral("/Bust(2)"));
    EXPECT_TRUE(QFileInfo(made).isDir());
    for (const char* refused : {"", ".", "..", "a/b"}) {
        EXPECT_TRUE(convertrules::makeTargetFolder(projects, QString::fromLatin1(refused), &name).isEmpty()) << refused;
    }
    // Never the projects folder itself or anything outside it.
    EXPECT_FALSE(convertrules::removeTargetFolder(projects, projects));
    // This path begins with the projects folder's text but resolves to its parent, so comparing
    // prefixes alone would not be enough to refuse it.
    EXPECT_FALSE(convertrules::removeTargetFolder(projects, projects + QStringLiteral("/..")));
    EXPECT_FALSE(convertrules::removeTargetFolder(projects, dir.path()));
    EXPECT_TRUE(QFileInfo(projects + QStringLiteral("/Bust")).isDir());
    EXPECT_TRUE(convertrules::removeTargetFolder(projects, made));
    EXPECT_FALSE(QFileInfo::exists(made));
}

class ConvertProjectDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_projects = m_dir.file(QStringLiteral("Projects")); // made by the dialog
        NaloScanConfig::setSavePath(m_projects);
    }
    void TearDown() override
    {
        NaloScanConfig::setSavePath(QString());
        // A FrameGate is a local of the test body and is gone by now. Its callback captured the
        // gate's address, so it must not stay installed for later tests.
        AS::FrameFileConversion::SetFrameFolderConverter(nullptr);
    }

    // Runs the dialog; answers each CommonDialog through answer and records
    // what it showed.
    int run(ConvertProjectDialog& dialog, const std::string& rootFile, int answer = 1)
    {
        dialog.oldProjectFile = QString::fromStdString(rootFile);
        // Has to be created before exec(), which blocks; the watch's timer then fires inside the
        // dialog's event loop. The conversion dialog is itself an active modal widget, so the
        // callback sees it too and returns false for it.
        dialogtest::ModalWatch watch([&](QWidget* modal) {
            auto* box = qobject_cast<CommonDialog*>(modal);
            if (!box) {
                return false;
            }
            m_messages << dialogtest::labelTexts(box);
            // Answer 2 presses the box's NlNormalButton. With another answer, or in a box without
            // such a button, clickResult is set to 1 by hand and the box is closed.
            QPushButton* button = answer == 2 ? static_cast<QPushButton*>(box->findChild<NlNormalButton*>()) : nullptr;
            if (button) {
                button->click();
            } else {
                box->clickResult = 1;
                box->close();
            }
            return true;
        });
        return dialog.exec();
    }

    // Hidden entries are listed too, so a leftover dot folder would also show up in the
    // comparisons.
    QStringList projectEntries() const
    {
        return QDir(m_projects).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    static QString lastRecent()
    {
        return NaloScanConfig::jsonConfig()
            .value(QStringLiteral("common"), QStringLiteral("projectList"))
            .toArray()
            .last()
            .toString();
    }

    nltest::TempDir m_dir;
    QString m_projects;
    QStringList m_messages;
};

TEST_F(ConvertProjectDialogTest, SuccessAcceptsAndListsTheNewRootFileLast)
{
    const OldProject old(m_dir.pathStd(), "Models", "{}");
    old.add("fuse.ply", cloudPly(5));
    ConvertProjectDialog dialog;
    EXPECT_EQ(run(dialog, old.rootFile()), QDialog::Accepted) << m_messages.join('|').toStdString();
    const QString expected = m_projects + QStringLiteral("/Models/Models.nalo");
    EXPECT_EQ(dialog.newProjectFile, expected);
    EXPECT_TRUE(QFileInfo(expected).isFile());
    EXPECT_EQ(lastRecent(), expected);
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_TRUE(exists(old.rootFile()));
}

TEST_F(ConvertProjectDialogTest, ATakenNameGetsACounterAndTheOldFolderSurvives)
{
    const OldProject old(m_dir.pathStd(), "Models", "{}");
    old.add("fuse.ply", cloudPly(5));
    QDir().mkpath(m_projects + QStringLiteral("/Models"));
    // Marks a folder that belongs to the user. The conversion must neither write into it nor
    // remove it, so the checks below compare both its text and the folder's listing.
    writeFile((m_projects + QStringLiteral("/Models/keep.txt")).toStdString(), "mine");
    ConvertProjectDialog dialog;
    EXPECT_EQ(run(dialog, old.rootFile()), QDialog::Accepted);
    // The counter goes into the folder name and the root file name alike.
    EXPECT_EQ(dialog.newProjectFile, m_projects + QStringLiteral("/Models(1)/Models(1).nalo"));
    EXPECT_TRUE(QFileInfo(dialog.newProjectFile).isFile());
    EXPECT_EQ(readFile((m_projects + QStringLiteral("/Models/keep.txt")).toStdString()), "mine");
    EXPECT_EQ(QDir(m_projects + QStringLiteral("/Models")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("keep.txt")});
}

TEST_F(ConvertProjectDialogTest, ADottedNameKeepsItsInnerDots)
{
    // Only the file suffix may be cut from the name: cutting at the first dot would turn
    // my.old.scan into my.
    const OldProject old(m_dir.pathStd(), "my.old.scan", "{}");
    old.add("fuse.ply", cloudPly(5));
    ConvertProjectDialog dialog;
    EXPECT_EQ(run(dialog, old.rootFile()), QDialog::Accepted) << m_messages.join('|').toStdString();
    EXPECT_EQ(dialog.newProjectFile, m_projects + QStringLiteral("/my.old.scan/my.old.scan.nalo"));
    EXPECT_TRUE(QFileInfo(dialog.newProjectFile).isFile());
}

TEST_F(ConvertProjectDialogTest, ABrokenRootFileFailsAndLeavesNoFolder)
{
    // The 7 after the closing brace makes the root file invalid JSON. The Trail folder made next
    // forces the new project to Trail(1), so the clean-up can be seen to take that one and leave
    // Trail alone.
    const OldProject old(m_dir.pathStd(), "Trail", "{\"name\": \"x\"} 7");
    QDir().mkpath(m_projects + QStringLiteral("/Trail"));
    writeFile((m_projects + QStringLiteral("/Trail/keep.txt")).toStdString(), "mine");
    ConvertProjectDialog dialog;
    EXPECT_EQ(run(dialog, old.rootFile()), QDialog::Rejected);
    EXPECT_TRUE(m_messages.contains(QStringLiteral("升级失败"))) << m_messages.join('|').toStdString();
    // The dialog still names the project it made (and the converter removed).
    EXPECT_EQ(dialog.newProjectFile, m_projects + QStringLiteral("/Trail(1)/Trail(1).nalo"));
    EXPECT_EQ(projectEntries(), QStringList{QStringLiteral("Trail")});
    EXPECT_EQ(readFile((m_projects + QStringLiteral("/Trail/keep.txt")).toStdString()), "mine");
}

TEST_F(ConvertProjectDialogTest, NamesThatAreNotOneFolderAreRefusedBeforeAnythingIsMade)
{
    QDir().mkpath(m_projects + QStringLiteral("/keep"));
    // Without the suffix these names are empty, "." and "..", none of which can name a new folder
    // inside the projects folder.
    for (const char* file : {".kxprj", "..kxprj", "...kxprj"}) {
        const std::string folder = m_dir.pathStd() + "/odd";
        writeFile(folder + "/" + file, "{}");
        writeFile(folder + "/fuse.ply", cloudPly(3));
        // run() appends to m_messages, so without this a message from the previous file could
        // satisfy the check.
        m_messages.clear();
        ConvertProjectDialog dialog;
        EXPECT_EQ(run(dialog, folder + "/" + file), QDialog::Rejected) << file;
        EXPECT_TRUE(m_messages.contains(QStringLiteral("升级失败"))) << file;
        EXPECT_EQ(projectEntries(), QStringList{QStringLiteral("keep")}) << file;
    }
}

// Holds the worker inside the conversion of the frame files.
class FrameGate
{
public:
    // Installs a global callback that captures this, so the gate must outlive any worker that may
    // be inside it. The callback runs on the worker thread.
    FrameGate()
    {
        AS::FrameFileConversion::SetFrameFolderConverter([this](const std::string&, int, int) {
            reached = true;
            // Waits at most about 10 s (2000 times 5 ms), so a gate that is not released ends the
            // wait instead of hanging the run. The callback reports success either way.
            for (int i = 0; i < 2000 && !released; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return true;
        });
    }
    // Both flags are atomic because they cross threads: the worker sets reached, and the test side
    // sets released.
    std::atomic<bool> reached{false};
    std::atomic<bool> released{false};
};

// Builds a project whose conversion gets as far as the frame folder step, where a FrameGate can
// hold it.
OldProject gatedScanProject(const std::string& base)
{
    OldProject old(base, "Scan", scanRootJson(serialWithCode("0H1")));
    old.add("fuse.ply", cloudPly(20));
    for (int i = 0; i < 4; ++i) {
        old.add("cache/f" + std::to_string(i) + ".dph", std::string(4096, 'x'));
    }
    return old;
}

TEST_F(ConvertProjectDialogTest, EscapeAsksAndContinuingKeepsTheConversion)
{
    const OldProject old = gatedScanProject(m_dir.pathStd());
    FrameGate gate;
    ConvertProjectDialog dialog;
    dialog.oldProjectFile = QString::fromStdString(old.rootFile());
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, [&]() {
        if (gate.reached && dialog.isConverting()) {
            // Stopped before the key press: Escape opens a question with its own event loop, in
            // which this timer would otherwise fire again and send further keys.
            escape.stop();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        }
    });
    escape.start(10);
    bool asked = false;
    dialogtest::ModalWatch watch([&](QWidget* modal) {
        auto* box = qobject_cast<CommonDialog*>(modal);
        if (!box) {
            return false;
        }
        asked = dialogtest::labelTexts(box).contains(QStringLiteral("取消批量导入"));
        // The worker is released only after the answer, so the conversion cannot finish while the
        // question is still open.
        dialogtest::buttonWithText(box, QStringLiteral("继续导入"))->click();
        gate.released = true;
        return true;
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(QFileInfo(m_projects + QStringLiteral("/Scan/Scan.nalo")).isFile());
}

TEST_F(ConvertProjectDialogTest, TheTitleBarCloseIsShownAndAsksToo)
{
    ConvertProjectDialog dialog;
    dialog.show();
    auto* titleBar = dialog.findChild<WidgetTitleBar*>();
    ASSERT_NE(titleBar, nullptr);
    auto* close = titleBar->findChild<QPushButton*>(QStringLiteral("titleCloseBtn"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());
    QStringList asked;
    dialogtest::ModalWatch watch([&](QWidget* modal) {
        auto* box = qobject_cast<CommonDialog*>(modal);
        if (!box) {
            return false;
        }
        asked = dialogtest::labelTexts(box);
        dialogtest::buttonWithText(box, QStringLiteral("继续导入"))->click();
        return true;
    });
    // Returns only after the question has been answered by the watch, so its texts are in asked on
    // the next line. No conversion is running here, and the dialog asks all the same.
    emit titleBar->sigClose();
    EXPECT_TRUE(asked.contains(QStringLiteral("取消批量导入"))) << asked.join('|').toStdString();
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ConvertProjectDialogTest, DestroyingTheDialogRightAfterAConfirmedCancelIsClean)
{
    const OldProject old = gatedScanProject(m_dir.pathStd());
    QDir().mkpath(m_projects + QStringLiteral("/Scan"));
    writeFile((m_projects + QStringLiteral("/Scan/keep.txt")).toStdString(), "mine");
    FrameGate gate;
    // On the heap so that the test chooses the moment of destruction, while the worker is still
    // held.
    auto* dialog = new ConvertProjectDialog();
    dialog->oldProjectFile = QString::fromStdString(old.rootFile());
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, [&]() {
        if (gate.reached && dialog->isConverting()) {
            escape.stop();
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    escape.start(10);
    dialogtest::ModalWatch watch([&](QWidget* modal) {
        auto* box = qobject_cast<CommonDialog*>(modal);
        if (!box) {
            return false;
        }
        dialogtest::buttonWithText(box, QStringLiteral("取消导入"))->click();
        return true;
    });
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
    EXPECT_TRUE(dialog->isConverting()); // the worker is still held
    // Must start before the delete, which blocks this thread until the worker ends. The 100 ms let
    // the destructor begin its wait while the gate is still shut.
    std::thread releaser([&gate]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.released = true;
    });
    delete dialog; // waits for the worker, which owns the converter and result
    // The thread refers to gate, so it has to end before gate goes out of scope.
    releaser.join();
    // Scan was taken beforehand, so the cancelled project went to Scan(1), and that folder must be
    // gone once the dialog is destroyed.
    EXPECT_EQ(projectEntries(), QStringList{QStringLiteral("Scan")});
    EXPECT_EQ(readFile((m_projects + QStringLiteral("/Scan/keep.txt")).toStdString()), "mine");
    EXPECT_FALSE(QFileInfo::exists(m_projects + QStringLiteral("/Scan(1)")));
}

} // namespace
