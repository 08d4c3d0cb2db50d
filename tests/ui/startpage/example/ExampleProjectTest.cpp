// The example project: the skeleton installed at the first start, and its
// data fetched from a loopback server, checked and unpacked.
#include "ExampleArchiveServer.h"
#include "ExampleDataDownloader.h"
#include "ExampleProjectInstaller.h"
#include "ExampleProjectRules.h"
#include "NLzip.h"
#include "NaloProject.h"
#include "NaloScanConfig.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

QString resFile(const QString& name)
{
    return QStringLiteral(NALOSCAN_EXAMPLE_RES_DIR "/") + name;
}

QByteArray dataArchive()
{
    return nltest::readAll(resFile(QStringLiteral("project_example.zip")));
}

// Every file and folder below root, relative, sorted.
QStringList tree(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << QDir(root).relativeFilePath(it.next());
    }
    found.sort();
    return found;
}

// Downloaded archives waiting in the temporary folder.
QStringList leftDownloads()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("naloscan-example-*")}, QDir::Files | QDir::Hidden);
}

QJsonObject marker(const QString& projectFolder)
{
    return QJsonDocument::fromJson(nltest::readAll(projectFolder + QStringLiteral("/.demo"))).object();
}

class ExampleProject : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NaloScanConfig::setProjectDemoFlag(false);
        NaloScanConfig::clearRecentProjects();
        projects = dir.file(QStringLiteral("Projects"));
        projectFile = exampleproject::projectFilePath(projects);
        projectFolder = QFileInfo(projectFile).absolutePath();
    }

    void installSkeleton()
    {
        ASSERT_EQ(ExampleProjectInstaller::install(resFile(QStringLiteral("Project_Example.zip")), projects),
                  ExampleProjectInstaller::Result::Installed);
    }

    // A checksum file for data, written beside the test's files.
    QString checksumFileFor(const QByteArray& data, const QString& name)
    {
        const QString path = dir.file(name);
        nltest::writeAll(path, QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()
                                   + "  project_example.zip\n");
        return path;
    }

    nltest::TempDir dir;
    // Downloads are looked for in a temporary folder of the test's own: a
    // road beside it may download the example into the shared one.
    nltest::ScopedTempFolder tmp{dir.file(QStringLiteral("tmp"))};
    QString projects;
    QString projectFile;
    QString projectFolder;
    QNetworkAccessManager network;
};

} // namespace

TEST_F(ExampleProject, SkeletonIsInstalledOnceAndJoinsTheRecentProjects)
{
    installSkeleton();
    EXPECT_TRUE(NaloScanConfig::getProjectDemoFlag());
    EXPECT_EQ(NaloScanConfig::getRecentProjects(), QStringList{projectFile});
    std::shared_ptr<nl::NaloProject> project;
    ASSERT_EQ(nl::openNaloProject(QDir::fromNativeSeparators(projectFile).toStdString(), project), 0);
    EXPECT_FALSE(project->children().empty());
    EXPECT_EQ(marker(projectFolder).value(QStringLiteral("hasData")), QJsonValue(false));

    // Once done, a later start installs nothing, even with the example gone.
    QDir(projectFolder).removeRecursively();
    EXPECT_EQ(ExampleProjectInstaller::install(resFile(QStringLiteral("Project_Example.zip")), projects),
              ExampleProjectInstaller::Result::AlreadyInstalled);
    EXPECT_FALSE(QFileInfo::exists(projectFolder));
}

TEST_F(ExampleProject, MissingOrBrokenSkeletonLeavesTheFlagForTheNextStart)
{
    const QString broken = dir.file(QStringLiteral("broken.zip"));
    nltest::writeAll(broken, "not an archive");
    // An archive whose project does not open: a root file that is no JSON.
    const QString invalid = dir.file(QStringLiteral("invalid.zip"));
    NLzip zip;
    ASSERT_TRUE(zip.openWriter(invalid));
    zip.addFile(QStringLiteral("Project_Example/Project_Example.nalo"), "{");
    ASSERT_TRUE(zip.close());

    const struct
    {
        QString archive;
        ExampleProjectInstaller::Result result;
    } cases[] = {
        {dir.file(QStringLiteral("absent.zip")), ExampleProjectInstaller::Result::ArchiveMissing},
        {broken, ExampleProjectInstaller::Result::ExtractFailed},
        {invalid, ExampleProjectInstaller::Result::InvalidProject},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExampleProjectInstaller::install(c.archive, projects), c.result) << c.archive.toStdString();
        EXPECT_FALSE(NaloScanConfig::getProjectDemoFlag());
        EXPECT_TRUE(NaloScanConfig::getRecentProjects().isEmpty());
    }
}

TEST_F(ExampleProject, DownloadShowsProgressUnpacksTheDataAndMarksTheProject)
{
    installSkeleton();
    const QByteArray archive = dataArchive();
    ASSERT_FALSE(archive.isEmpty());
    ExampleArchiveServer server(archive);
    ASSERT_TRUE(server.listen());

    // The shipped checksum is the one of the shipped archive.
    ExampleDataDownloader downloader(&network);
    downloader.setBaseUrl(server.base());
    downloader.setChecksumFile(resFile(QStringLiteral("project_example.zip.sha256")));
    QSignalSpy progress(&downloader, &ExampleDataDownloader::progressChanged);
    QSignalSpy finished(&downloader, &ExampleDataDownloader::finished);
    QSignalSpy failed(&downloader, &ExampleDataDownloader::failed);

    ASSERT_TRUE(downloader.start(projectFile));
    EXPECT_EQ(downloader.projectFilePath(), projectFile);
    EXPECT_FALSE(downloader.start(dir.file(QStringLiteral("other.nalo")))) << "a second click starts nothing";
    ASSERT_TRUE(nltest::waitUntil([&]() { return !finished.isEmpty() || !failed.isEmpty(); }, 20000));
    ASSERT_TRUE(failed.isEmpty()) << failed.first().value(2).toString().toStdString();
    EXPECT_EQ(finished.first().value(0).toString(), projectFile);
    EXPECT_EQ(server.lastPath(), QByteArray("/model/project_example.zip"));
    EXPECT_FALSE(downloader.isRunning());

    ASSERT_FALSE(progress.isEmpty());
    for (const QList<QVariant>& step : progress) {
        const double fraction = step.value(1).toDouble();
        EXPECT_GT(fraction, 0.0);
        EXPECT_LE(fraction, 1.0);
    }
    EXPECT_DOUBLE_EQ(progress.last().value(1).toDouble(), 1.0);

    // Every archive entry is in "data", byte for byte, and the project opens
    // with its model files in place.
    NLzip zip;
    ASSERT_TRUE(zip.openReader(resFile(QStringLiteral("project_example.zip"))));
    for (const QString& entry : zip.entryPaths()) {
        EXPECT_EQ(nltest::readAll(projectFolder + QStringLiteral("/data/") + entry), zip.fileData(entry))
            << entry.toStdString();
    }
    EXPECT_EQ(marker(projectFolder).value(QStringLiteral("hasData")), QJsonValue(true));
    EXPECT_TRUE(marker(projectFolder).contains(QStringLiteral("size"))) << "other members are kept";
    EXPECT_TRUE(QDir(projectFolder).entryList({QStringLiteral(".example-data-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    EXPECT_TRUE(leftDownloads().isEmpty());
}

// A cut or cancelled download leaves nothing behind and the downloader
// ready: the next download runs to its end.
TEST_F(ExampleProject, NextDownloadWorksAfterACutTransferOrACancel)
{
    installSkeleton();
    ExampleArchiveServer server(dataArchive());
    ASSERT_TRUE(server.listen());
    const QStringList before = tree(projectFolder);

    const struct
    {
        const char* name;
        ExampleArchiveServer::Mode mode;
        bool cancel;
        int failure;
    } cases[] = {
        {"cut mid-body", ExampleArchiveServer::Mode::CutMidBody, false, ExampleDataDownloader::NetworkError},
        {"cancelled while stalled", ExampleArchiveServer::Mode::Stall, true, ExampleDataDownloader::Cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExampleDataDownloader downloader(&network);
        downloader.setBaseUrl(server.base());
        downloader.setChecksumFile(resFile(QStringLiteral("project_example.zip.sha256")));
        QSignalSpy progress(&downloader, &ExampleDataDownloader::progressChanged);
        QSignalSpy finished(&downloader, &ExampleDataDownloader::finished);
        QSignalSpy failed(&downloader, &ExampleDataDownloader::failed);

        server.setMode(c.mode);
        ASSERT_TRUE(downloader.start(projectFile));
        if (c.cancel) {
            // Half of the body is on its way when the user gives up.
            const int served = server.requests();
            ASSERT_TRUE(nltest::waitUntil([&]() { return server.requests() > served; }, 20000));
            nltest::waitUntil([]() { return false; }, 200);
            downloader.cancel();
            EXPECT_FALSE(downloader.isRunning());
        }
        ASSERT_TRUE(nltest::waitUntil([&]() { return !failed.isEmpty(); }, 20000));
        EXPECT_EQ(failed.first().value(1).toInt(), c.failure);
        EXPECT_EQ(failed.first().value(2).toString().isEmpty(), c.cancel) << "a cancel has no message";
        EXPECT_EQ(tree(projectFolder), before);
        EXPECT_TRUE(leftDownloads().isEmpty());

        server.setMode(ExampleArchiveServer::Mode::Whole);
        ASSERT_TRUE(downloader.start(projectFile));
        ASSERT_TRUE(nltest::waitUntil([&]() { return !finished.isEmpty() || failed.size() > 1; }, 20000));
        EXPECT_EQ(finished.size(), 1);
        EXPECT_EQ(failed.size(), 1);
        EXPECT_EQ(marker(projectFolder).value(QStringLiteral("hasData")), QJsonValue(true));

        // Back to the skeleton for the next case.
        exampleproject::writeHasData(projectFolder, false);
        for (const QString& path : tree(projectFolder)) {
            if (!before.contains(path)) {
                QFileInfo(projectFolder + QLatin1Char('/') + path).isDir()
                    ? QDir(projectFolder + QLatin1Char('/') + path).removeRecursively()
                    : QFile::remove(projectFolder + QLatin1Char('/') + path);
            }
        }
    }
}

TEST_F(ExampleProject, RefusedDownloadsLeaveNoFiles)
{
    installSkeleton();
    const QByteArray archive = dataArchive();
    // Entries that lead out of the destination, beside a harmless one.
    const QString slipPath = dir.file(QStringLiteral("slip.zip"));
    NLzip slip;
    ASSERT_TRUE(slip.openWriter(slipPath));
    slip.addFile(QStringLiteral("guid/ok.txt"), "ok");
    slip.addFile(QStringLiteral("../../escaped.txt"), "out");
    slip.addFile(QStringLiteral("/tmp/naloscan-example-absolute.txt"), "out");
    ASSERT_TRUE(slip.close());
    const QByteArray slipArchive = nltest::readAll(slipPath);
    QFile::remove(slipPath);

    const QString wrongSum = checksumFileFor("something else", QStringLiteral("wrong.sha256"));
    const QString slipSum = checksumFileFor(slipArchive, QStringLiteral("slip.sha256"));
    ExampleArchiveServer server(archive);
    ASSERT_TRUE(server.listen());
    const QStringList before = tree(dir.path());

    const struct
    {
        const char* name;
        QByteArray body;
        ExampleArchiveServer::Mode mode;
        QString base;
        QString checksumFile;
        int failure;
    } cases[] = {
        {"wrong checksum", archive, ExampleArchiveServer::Mode::Whole, server.base(),
         wrongSum, ExampleDataDownloader::BadData},
        {"no checksum beside the program", archive, ExampleArchiveServer::Mode::Whole, server.base(),
         dir.file(QStringLiteral("absent.sha256")), ExampleDataDownloader::BadData},
        {"entries leaving the folder", slipArchive, ExampleArchiveServer::Mode::Whole, server.base(),
         slipSum, ExampleDataDownloader::BadData},
        {"not found", archive, ExampleArchiveServer::Mode::NotFound, server.base(),
         resFile(QStringLiteral("project_example.zip.sha256")), ExampleDataDownloader::NetworkError},
        {"no address", archive, ExampleArchiveServer::Mode::Whole, QString(),
         resFile(QStringLiteral("project_example.zip.sha256")), ExampleDataDownloader::NoAddress},
        {"plain http to another host", archive, ExampleArchiveServer::Mode::Whole,
         QStringLiteral("http://example.com"), resFile(QStringLiteral("project_example.zip.sha256")),
         ExampleDataDownloader::NoAddress},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setBody(c.body);
        server.setMode(c.mode);
        ExampleDataDownloader downloader(&network);
        downloader.setBaseUrl(c.base);
        downloader.setChecksumFile(c.checksumFile);
        // A program that carries no data of its own.
        downloader.setBundledData(dir.file(QStringLiteral("absent.zip")));
        QSignalSpy finished(&downloader, &ExampleDataDownloader::finished);
        QSignalSpy failed(&downloader, &ExampleDataDownloader::failed);
        ASSERT_TRUE(downloader.start(projectFile));
        EXPECT_TRUE(failed.isEmpty()) << "the end is reported after start returns";
        ASSERT_TRUE(nltest::waitUntil([&]() { return !failed.isEmpty() || !finished.isEmpty(); }, 20000));
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed.first().value(1).toInt(), c.failure);
        EXPECT_FALSE(failed.first().value(2).toString().isEmpty());
        EXPECT_FALSE(downloader.isRunning());

        EXPECT_EQ(tree(dir.path()), before);
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/naloscan-example-absolute.txt")));
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("escaped.txt"))));
        EXPECT_TRUE(leftDownloads().isEmpty());
        EXPECT_EQ(marker(projectFolder).value(QStringLiteral("hasData")), QJsonValue(false));
    }
}

// No download address: the archive the program carries is checked and
// unpacked as a download would be, without a request, and reported as the
// program's own; a carried archive that fails its checksum is refused.
TEST_F(ExampleProject, WithoutAnAddressTheProgramsOwnDataIsInstalled)
{
    installSkeleton();
    const QString wrongSum = checksumFileFor("something else", QStringLiteral("wrong.sha256"));
    for (bool good : {false, true}) {
        SCOPED_TRACE(good ? "its checksum" : "a wrong checksum");
        ExampleDataDownloader downloader(&network);
        downloader.setBaseUrl(QString());
        downloader.setBundledData(resFile(QStringLiteral("project_example.zip")));
        downloader.setChecksumFile(good ? resFile(QStringLiteral("project_example.zip.sha256")) : wrongSum);
        QSignalSpy finished(&downloader, &ExampleDataDownloader::finished);
        QSignalSpy failed(&downloader, &ExampleDataDownloader::failed);
        ASSERT_TRUE(downloader.start(projectFile));
        EXPECT_TRUE(finished.isEmpty() && failed.isEmpty()) << "the end is reported after start returns";
        ASSERT_TRUE(nltest::waitUntil([&]() { return !finished.isEmpty() || !failed.isEmpty(); }, 20000));
        EXPECT_FALSE(downloader.isRunning());
        if (!good) {
            ASSERT_EQ(failed.size(), 1);
            EXPECT_EQ(failed.first().value(1).toInt(), ExampleDataDownloader::BadData);
            EXPECT_EQ(marker(projectFolder).value(QStringLiteral("hasData")), QJsonValue(false));
            continue;
        }
        ASSERT_TRUE(failed.isEmpty()) << failed.first().value(2).toString().toStdString();
        EXPECT_EQ(finished.first().value(0).toString(), projectFile);
        EXPECT_TRUE(finished.first().value(1).toBool());
    }
    NLzip zip;
    ASSERT_TRUE(zip.openReader(resFile(QStringLiteral("project_example.zip"))));
    for (const QString& entry : zip.entryPaths()) {
        EXPECT_EQ(nltest::readAll(projectFolder + QStringLiteral("/data/") + entry), zip.fileData(entry))
            << entry.toStdString();
    }
    EXPECT_EQ(marker(projectFolder).value(QStringLiteral("hasData")), QJsonValue(true));
    EXPECT_TRUE(QFileInfo::exists(resFile(QStringLiteral("project_example.zip")))) << "the program's copy stays";
}

TEST(ExampleProjectRules, DownloadAddressProgressAndChecksum)
{
    const struct
    {
        const char* base;
        const char* url; // empty: refused
    } addresses[] = {
        {"https://dl.example.com", "https://dl.example.com/model/project_example.zip"},
        {"https://dl.example.com/files/", "https://dl.example.com/files/model/project_example.zip"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/model/project_example.zip"},
        {"http://[::1]:8080", "http://[::1]:8080/model/project_example.zip"},
        {"", ""},
        {"http://dl.example.com", ""},
        {"http://localhost", ""},
        {"ftp://dl.example.com", ""},
        {"file:///tmp", ""},
        {"https://user:secret@dl.example.com", ""},
        {"https://dl.example.com/?x=1", ""},
        {"dl.example.com", ""},
    };
    for (const auto& a : addresses) {
        QString why;
        const QUrl url = exampleproject::dataUrl(QString::fromUtf8(a.base), &why);
        EXPECT_EQ(url.toString(), QString::fromUtf8(a.url)) << a.base;
        EXPECT_EQ(why.isEmpty(), url.isValid()) << a.base;
    }

    const struct
    {
        qint64 received;
        qint64 total;
        double fraction;
    } progress[] = {
        {0, 100, 0.0}, {50, 100, 0.5}, {100, 100, 1.0}, {150, 100, 1.0}, {50, -1, 0.0}, {50, 0, 0.0}, {-1, 100, 0.0},
    };
    for (const auto& p : progress) {
        EXPECT_DOUBLE_EQ(exampleproject::progressFraction(p.received, p.total), p.fraction)
            << p.received << "/" << p.total;
    }

    const QByteArray digest(64, 'a');
    const struct
    {
        QByteArray text;
        QByteArray digest;
    } sums[] = {
        {digest + "  project_example.zip\n", digest},
        {digest.toUpper() + "\n", digest},
        {digest, digest},
        {digest.left(63), ""},
        {QByteArray(64, 'g'), ""},
        {"", ""},
    };
    for (const auto& s : sums) {
        EXPECT_EQ(exampleproject::parseChecksum(s.text), s.digest) << s.text.constData();
    }
}
