// The pairing dialog on the offscreen platform with its real servers on
// loopback ports: the phone stand-in reads the QR code from a screenshot
// and uploads projects; texts in both languages; the end confirmation.
#include "ConnectPhoneDialog.h"
#include "DialogAnswerer.h"
#include "HttpFileServer2.h"
#include "NaloProject.h"
#include "NaloSharePorts.h"
#include "NlSkin.h"
#include "ProjectFixtures.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

// Free loopback ports for the share module while a test runs.
class LoopbackPorts
{
public:
    // Port 0 lets the system choose a free port. The sockets are all open at once, so the two TCP
    // ports cannot turn out the same, and they close at the end of the constructor, which frees
    // the numbers for the dialog's servers.
    LoopbackPorts()
    {
        QUdpSocket udp;
        QTcpServer v1;
        QTcpServer v2;
        udp.bind(QHostAddress(QHostAddress::LocalHost), 0);
        v1.listen(QHostAddress::LocalHost, 0);
        v2.listen(QHostAddress::LocalHost, 0);
        m_ports.discoveryUdp = udp.localPort();
        m_ports.version1Tcp = v1.serverPort();
        m_ports.version2Tcp = v2.serverPort();
        // The override applies to the whole process, so it has to be in place before a dialog
        // starts its servers. The destructor takes it back for the tests that follow.
        nl::NaloSharePorts::overrideWith(m_ports);
    }
    ~LoopbackPorts() { nl::NaloSharePorts::reset(); }
    const nl::NaloSharePorts& ports() const { return m_ports; }

private:
    nl::NaloSharePorts m_ports;
};

// Every entry below root, except those below skip.
QStringList entriesOutside(const QString& root, const QString& skip)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The slash keeps the skipped folder itself in the list, along with neighbours whose names
        // merely begin the same: with "Projects" skipped, "Projects" and "Projects2" are listed
        // but "Projects/a" is not.
        if (!path.startsWith(skip + QLatin1Char('/'))) {
            entries << path;
        }
    }
    entries.sort();
    return entries;
}

QPushButton* button(QWidget& dialog, const char* name)
{
    // Searches by object name, so the name must be the one the dialog gives its button; an unknown
    // name gives null.
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

// What one session left behind. The -1 values match no expected result, so a session that ended
// early cannot pass the checks.
struct Receive
{
    int phoneExit = -1;
    QString phoneOutput;
    int stateBeforeClose = -1;
    int execResult = -1;
    bool imported = false;
    QString file;
};

// One dialog session: init, a QR screenshot, the phone's upload of source
// under name, then the user closes the dialog.
Receive receive(const QString& projects, const QString& source, int protocol, const QString& name,
                const LoopbackPorts& ports, const QString& shotFolder)
{
    Receive run;
    ConnectPhoneDialog dialog(0);
    dialog.setReceiveFolder(projects);
    if (!dialog.init()) {
        // ASSERT macros return without a value and cannot be used in a function that returns one,
        // so the failure is recorded and the untouched defaults are handed back.
        ADD_FAILURE() << "init failed";
        return run;
    }
    dialog.showConnectPage();
    dialog.show();
    // The QR page has to be open and painted before the picture is taken, because the phone
    // program reads its connection data from that picture.
    QTest::mouseClick(button(dialog, "connectPhoneRcodeBtn"), Qt::LeftButton);
    QCoreApplication::processEvents();
    const QString shot = QDir(shotFolder).filePath(QStringLiteral("pairing-qr.png"));
    EXPECT_TRUE(dialog.grab().save(shot));

    // exec() below blocks, so the phone's part is queued first and runs once the dialog's event
    // loop turns. Capturing by reference is fine, since exec() returns only after this function
    // has finished and the locals outlive both.
    QTimer::singleShot(0, &dialog, [&] {
        QProcess phone;
        phone.setProcessChannelMode(QProcess::MergedChannels);
        // NALOSCAN_PHONE is a string literal that the build has to supply. The version 1 port is
        // handed over on the command line, as is the server's certificate, which the phone takes
        // as its CA file.
        phone.start(QStringLiteral(NALOSCAN_PHONE),
                    {QStringLiteral("--qr"), shot, QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("--protocol"), QString::number(protocol), QStringLiteral("--v1-port"),
                     QString::number(ports.ports().version1Tcp), QStringLiteral("--cacert"),
                     QString::fromStdString(HttpFileServer2::certificatePath()), QStringLiteral("--name"), name,
                     source});
        // qWaitFor keeps processing events while it waits, which the dialog needs to answer the
        // upload and update its pages. QProcess::waitForFinished() would block this thread
        // instead.
        EXPECT_TRUE(QTest::qWaitFor([&] { return phone.state() == QProcess::NotRunning; }, 60000));
        run.phoneExit = phone.exitCode();
        run.phoneOutput = QString::fromUtf8(phone.readAll());
        // The last notice follows the phone's last answer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.transferState() >= 2; }, 10000));
        // 2 means received and 3 failed, the two ends of a transfer. It is read before close() so
        // that closing cannot influence it.
        run.stateBeforeClose = dialog.transferState();
        dialog.close();
    });
    // Closes a dialog that would otherwise stay open for good. The two waits above add up to 70
    // seconds at most, so 120 leaves an ordinary run alone, and with the dialog as context the
    // timer lapses when the dialog is destroyed.
    QTimer::singleShot(120000, &dialog, &QWidget::close);  // a guard
    run.execResult = dialog.exec();
    run.imported = dialog.projectImported();
    run.file = dialog.importedProjectFile();
    return run;
}

// GoogleTest builds a new fixture for each test, so folders, ports and recorded message boxes
// never carry over from one test to the next.
class ConnectPhoneDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sandbox.isValid());
        m_projects = m_sandbox.filePath(QStringLiteral("Projects"));
        m_sources = m_sandbox.filePath(QStringLiteral("phone"));
        // Beside the test program and not in the sandbox, so the pictures are still there once the
        // temporary folder has been deleted.
        m_shots = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("artefacts/pairingdialog"));
        // Made up front because the folder lists taken in the tests include "download" itself;
        // creating it during an upload would look like a change.
        ASSERT_TRUE(QDir().mkpath(m_projects + QStringLiteral("/download")));
        ASSERT_TRUE(QDir().mkpath(m_sources));
        ASSERT_TRUE(QDir().mkpath(m_shots));
    }

    // Gives the path of the root file, not of its folder, and an empty string on failure.
    QString makeProject(const QString& parent, const QString& name)
    {
        projectfixture::ProjectShape shape;
        shape.name = name;
        shape.payloadBytes = 70000;
        return projectfixture::make(parent, shape);
    }

    QTemporaryDir m_sandbox;
    QString m_projects;
    QString m_sources;
    QString m_shots;
    LoopbackPorts m_ports;
    // Answers message boxes in the user's place with the queued button numbers and keeps each box
    // it has seen.
    nltest::DialogAnswerer m_answerer{QStringLiteral("pairingdialog")};
};

TEST_F(ConnectPhoneDialogTest, UploadsLandInTheProjectsFolderTakenNamesRenamed)
{
    ASSERT_FALSE(makeProject(m_projects, QStringLiteral("Scan1")).isEmpty());
    ASSERT_FALSE(makeProject(m_sources, QStringLiteral("Scan1")).isEmpty());
    ASSERT_FALSE(makeProject(m_sources, QStringLiteral("Fresh")).isEmpty());

    // The rows share one projects folder and build on each other: the first import creates
    // Scan1(1), and that is why the same upload then ends in Scan1(2). They cannot be reordered or
    // run singly.
    const struct
    {
        int protocol;
        const char* name;
        const char* landed;  // folder and project name in the projects folder
    } rows[] = {
        {2, "Scan1", "Scan1(1)"},  // taken: a fresh "(n)" folder, the project renamed alike
        {2, "Scan1", "Scan1(2)"},
        {1, "Fresh", "Fresh"},     // version 1 receives in place
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.landed);
        const QString name = QString::fromLatin1(row.name);
        const Receive run =
            receive(m_projects, QDir(m_sources).filePath(name), row.protocol, name, m_ports, m_shots);
        EXPECT_EQ(run.phoneExit, 0) << run.phoneOutput.toStdString();
        EXPECT_EQ(run.stateBeforeClose, 2);
        // exec() returns the transfer state as its result: 2 here, 3 after a failed transfer.
        EXPECT_EQ(run.execResult, 2);
        ASSERT_TRUE(run.imported);
        // The folder takes the number while the root file keeps the name that was sent, so the
        // first row gives Scan1(1)/Scan1.nalo.
        const QString expected = QDir(m_projects).filePath(QString::fromLatin1(row.landed)) + QLatin1Char('/') + name
                                 + QStringLiteral(".nalo");
        EXPECT_EQ(QDir::cleanPath(run.file), QDir::cleanPath(expected));
        const std::shared_ptr<nl::NaloProject> project = projectfixture::open(expected);
        ASSERT_TRUE(project);
        EXPECT_EQ(QString::fromStdString(project->name()), QString::fromLatin1(row.landed));
    }
    // The earlier project is untouched, nothing is left in the download folder.
    EXPECT_TRUE(QFileInfo::exists(QDir(m_projects).filePath(QStringLiteral("Scan1/Scan1.nalo"))));
    EXPECT_TRUE(QDir(QDir(m_projects).filePath(QStringLiteral("download")))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                    .isEmpty());
    // Closing after a finished transfer must not ask anything, and a successful import must not
    // report anything.
    EXPECT_TRUE(m_answerer.seen().empty()) << m_answerer.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ConnectPhoneDialogTest, HostileNamesFailVisiblyAndTheNextUploadWorks)
{
    // The same good project is sent under every name, so only the name can be the reason for a
    // refusal.
    const QString source = QFileInfo(makeProject(m_sources, QStringLiteral("Scan1"))).absolutePath();
    ASSERT_FALSE(source.isEmpty());
    ASSERT_TRUE(nltest::writeAll(m_sandbox.filePath(QStringLiteral("sentinel")), "kept"));
    // Two lists, since the two areas differ: nothing outside Projects may change, and inside it
    // nothing but the content of "download", which is left out of the comparison.
    const QStringList outsideBefore = entriesOutside(m_sandbox.path(), m_projects);
    const QStringList projectsBefore = entriesOutside(m_projects, m_projects + QStringLiteral("/download"));

    // Points into the sandbox, so a server that accepted the absolute path would leave a trace in
    // the first list.
    const QString absolute = m_sandbox.filePath(QStringLiteral("abs"));
    for (const QString& name : {QStringLiteral(".."), QStringLiteral("a/../../x"), absolute}) {
        // Version 1 receives straight into the projects folder, so there a bad name has to be
        // refused before anything is written; no later import step stands in between.
        for (int protocol : {2, 1}) {
            SCOPED_TRACE(name.toStdString() + " protocol " + std::to_string(protocol));
            const Receive run = receive(m_projects, source, protocol, name, m_ports, m_shots);
            // The phone program ends with 2 when its upload is refused and with 0 after a good
            // one.
            EXPECT_EQ(run.phoneExit, 2) << run.phoneOutput.toStdString();
            EXPECT_EQ(run.stateBeforeClose, 3);  // the failed page
            EXPECT_EQ(run.execResult, 3);
            EXPECT_FALSE(run.imported);
            EXPECT_EQ(entriesOutside(m_sandbox.path(), m_projects), outsideBefore);
            EXPECT_EQ(entriesOutside(m_projects, m_projects + QStringLiteral("/download")), projectsBefore);
        }
    }
    // Runs on the same ports as the refused sessions, so those must have released them. The
    // project lands in plain Scan1, which shows that no refused attempt has taken the name.
    const Receive next = receive(m_projects, source, 2, QStringLiteral("Scan1"), m_ports, m_shots);
    EXPECT_EQ(next.phoneExit, 0) << next.phoneOutput.toStdString();
    EXPECT_TRUE(next.imported);
    EXPECT_TRUE(QFileInfo::exists(QDir(m_projects).filePath(QStringLiteral("Scan1/Scan1.nalo"))));
}

TEST_F(ConnectPhoneDialogTest, ClosingWhileReceivingAsksFirstAndCancelKeepsTheTransfer)
{
    // init() is not called and no phone runs. Calling the notice slot directly is enough to bring
    // the dialog into the receiving state, 1.
    ConnectPhoneDialog dialog(1);
    dialog.setReceiveFolder(m_projects);
    dialog.showConnectPage();
    dialog.slotFileTransNotice2(0, 2048, 0.0, 0, QStringLiteral("Scan1/Scan1.nalo"));
    ASSERT_EQ(dialog.transferState(), 1);

    // Has to be queued before close(), because the question is asked and answered inside that
    // call.
    m_answerer.queue({2});  // cancel
    dialog.close();
    ASSERT_EQ(m_answerer.seen().size(), 1u);
    EXPECT_TRUE(m_answerer.seen().front().texts.contains(QStringLiteral("工程正在传输中，点击确定将结束本次分享")));
    // After a cancel the dialog must look as if close() had never been called, with the same state
    // and the same texts.
    EXPECT_EQ(dialog.transferState(), 1);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("connectPhoneTitle"))->text(), QStringLiteral("连接成功"));
    // Only the first part of the received path is shown: "Scan1/Scan1.nalo" becomes "Scan1".
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("connectPhoneSendTip"))->text(), QStringLiteral("Scan1"));

    // Escape goes the same way; OK ends the share without importing.
    m_answerer.queue({1});
    // QDialog turns Escape into reject(), so the question has to come up on that path too and not
    // just in close().
    dialog.reject();
    // Counts over the whole test: one box from close(), one from reject().
    EXPECT_EQ(m_answerer.seen().size(), 2u);
    EXPECT_FALSE(dialog.projectImported());
}

TEST_F(ConnectPhoneDialogTest, TextsInBothLanguagesAndPictures)
{
    // The style sheet belongs to the application and outlives this dialog, so it is kept here and
    // put back at the end.
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    ConnectPhoneDialog dialog(0);
    dialog.setReceiveFolder(m_projects);
    ASSERT_TRUE(dialog.init());
    dialog.showConnectPage();
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.width(), 686);
    EXPECT_GE(dialog.height(), 440);
    // Collected while the dialog is still in Chinese; the check at the end of the test needs them
    // after the language has changed several times.
    const QStringList chinese = nltest::widgetTexts(dialog);
    EXPECT_TRUE(dialog.grab().save(QDir(m_shots).filePath(QStringLiteral("code_zh.png"))));
    QTest::mouseClick(button(dialog, "connectPhoneRcodeBtn"), Qt::LeftButton);
    // The same label is read again after the language change, so it has to get its new text in
    // place and with the QR page still open.
    auto* tip = dialog.findChild<QLabel*>(QStringLiteral("connectPhoneTitleTip"));
    EXPECT_EQ(tip->text(), QStringLiteral("请使用手机端Nalo Scan扫描"));
    EXPECT_TRUE(dialog.grab().save(QDir(m_shots).filePath(QStringLiteral("qr_zh.png"))));

    ASSERT_TRUE(nltest::useEnglish(true));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();  // the layouts after the new texts
    EXPECT_FALSE(nltest::hasHan(tip->text())) << tip->text().toStdString();
    EXPECT_TRUE(dialog.grab().save(QDir(m_shots).filePath(QStringLiteral("qr_en.png"))));
    // Switching the page sets the tip anew, which must give the English text now and not bring the
    // Chinese one back.
    QTest::mouseClick(button(dialog, "connectPhoneCaptchaBtn"), Qt::LeftButton);
    QCoreApplication::processEvents();
    for (const QString& line : nltest::widgetTexts(dialog)) {
        EXPECT_FALSE(nltest::hasHan(line)) << line.toStdString();
    }
    EXPECT_TRUE(dialog.grab().save(QDir(m_shots).filePath(QStringLiteral("code_en.png"))));
    // A language change while receiving keeps the receiving texts.
    dialog.slotFileTransNotice2(1536, 3145728, 0.25, 0, QStringLiteral("Scan1/Scan1.nalo"));
    // The heading has to be rebuilt from the transfer state here. Rebuilding it from the page
    // alone would put the connecting texts over a running transfer.
    nltest::useEnglish(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("connectPhoneTitle"))->text(), QStringLiteral("连接成功"));
    // The notice counts in units of 1024 bytes: 1536 / 1024 gives 1.5M, and 3145728 / 1024 / 1024
    // gives 3.0G. Each side picks its own unit.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("connectPhoneProcessTip"))->text(), QStringLiteral("1.5M/3.0G"));
    ASSERT_TRUE(nltest::useEnglish(true));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(QDir(m_shots).filePath(QStringLiteral("receiving_en.png"))));
    EXPECT_FALSE(nltest::hasHan(dialog.findChild<QLabel*>(QStringLiteral("connectPhoneTitle"))->text()));
    nltest::useEnglish(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(QDir(m_shots).filePath(QStringLiteral("receiving_zh.png"))));
    EXPECT_TRUE(chinese.join(QString()).contains(QStringLiteral("连接手机端Nalo Scan")));
    // The dialog still counts as receiving, so close() will ask; 1 is the OK that lets it end.
    m_answerer.queue({1});
    dialog.close();
    qApp->setStyleSheet(previousSheet);
}

} // namespace
