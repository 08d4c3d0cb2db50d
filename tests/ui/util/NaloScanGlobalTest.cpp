/*
 * Tests the lookups that derive type, series, sub-type, name and picture of a device from its
 * serial, and also graphics card selection, the tutorial path, the batch check and moving to the
 * trash. Several are tables of inputs and expected results. The picture tests write to the
 * per-user configuration folder and the trash test to the trash, so both take care over file names
 * and cleanup.
 */
#include "NaloScanGlobal.h"

#include "LanguageMgr.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <gtest/gtest.h>

namespace {

// A 17-character serial whose characters 13 to 15 are code.
QString serialWith(const QString& code)
{
    // The prefix must stay 13 characters long to put the code at index 13 to 15: "0A3" gives
    // "A2390100E21050A30".
    return QStringLiteral("A2390100E2105") + code + QStringLiteral("0");
}

TEST(NaloScanGlobalModel, CodesGiveTypeSeriesSubTypeAndName)
{
    // Type and series are separate results: "2A8" has type 0xa0000 but series 0x90000, while they
    // are equal in the other rows. A sub-type other than 0 repeats the series in its upper bits,
    // as in 0xe0003. The 15-character serial ends inside the code and therefore matches nothing.
    const struct
    {
        QString serial;
        int type;
        int series;
        int subType;
        const char* name;
    } cases[] = {
        {serialWith("0A3"), 0x10000, 0x10000, 0, "KEV"},
        {serialWith("2A3"), 0x10000, 0x10000, 0, "KEV"},
        {serialWith("0A5"), 0x20000, 0x20000, 0, "KEV 2"},
        {serialWith("0H3"), 0x50000, 0x50000, 0, "BOLTERWYN 2"},
        {serialWith("2A8"), 0xa0000, 0x90000, 0, "KEV 3"},
        {serialWith("3A8"), 0x100000, 0x100000, 0, "KEV 3 Plus"},
        {serialWith("1AA"), 0xc0000, 0xc0000, 0xc0002, "VELTA 2"},
        {serialWith("0AB"), 0xd0000, 0xd0000, 0xd0001, "TOSK 2"},
        {serialWith("1M1"), 0xe0000, 0xe0000, 0xe0001, "QUENDA"},
        {serialWith("0M1"), 0xe0000, 0xe0000, 0xe0002, "QUENDA"},
        {serialWith("1M2"), 0xe0000, 0xe0000, 0xe0003, "QUENDA PRO"},
        {serialWith("2M3"), 0xe0000, 0xe0000, 0xe0006, "QUENDA PLUS"},
        {serialWith("1H4"), 0xf0000, 0xf0000, 0, "Bolterwyn 2 Pro"},
        {serialWith("3L1"), 0x200000, 0x200000, 0, "Tovani"},
        // Unknown, lower-case and too-short serials match nothing.
        {serialWith("0A4"), 0, 0, 0, ""},
        {serialWith("9M9"), 0, 0, 0, ""},
        {serialWith("0a3"), 0, 0, 0, ""},
        {QStringLiteral("A2390100E2"), 0, 0, 0, ""},
        {QStringLiteral("A2390100E21050A"), 0, 0, 0, ""},
        {QString(), 0, 0, 0, ""},
        // Exactly 16 characters still hold the whole code.
        {QStringLiteral("A2390100E21050L1"), 0x200000, 0x200000, 0, "Tovani"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial.toStdString());
        EXPECT_EQ(NaloScanGlobal::deviceTypeFromSerial(c.serial), c.type);
        EXPECT_EQ(NaloScanGlobal::deviceSeriesFromSerial(c.serial), c.series);
        EXPECT_EQ(NaloScanGlobal::deviceSubTypeFromSerial(c.serial), c.subType);
        EXPECT_EQ(NaloScanGlobal::modelNameFromSerial(c.serial), QString::fromUtf8(c.name));
    }
}

// Prepares the two folders a device picture can come from, the user's and the program's. Only the
// user's is written to; the files made there are listed so that TearDown removes just those, even
// when an assertion ended the test early.
class DevicePictureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_userDir = QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation).first() + "/images/device/";
        m_appDir = QCoreApplication::applicationDirPath() + "/images/device/";
        QDir().mkpath(m_userDir);
    }
    void TearDown() override
    {
        for (const QString& f : m_made) {
            QFile::remove(f);
        }
    }
    void makeUserPicture(const QString& name)
    {
        // An existing picture fails here, before it is listed in m_made, so TearDown does not
        // delete a file the test did not make. The assertion leaves only this helper, not the test
        // body.
        ASSERT_FALSE(QFileInfo::exists(m_userDir + name)) << "left over: " << name.toStdString();
        ASSERT_TRUE(nltest::writeAll(m_userDir + name, "png"));
        m_made << m_userDir + name;
    }

    QString m_userDir;
    QString m_appDir;
    QStringList m_made;
};

TEST_F(DevicePictureTest, PerUserPictureOfTheSeriesWinsAndDefaultsFallBack)
{
    // No per-user default: the program's default path, tested or not.
    EXPECT_EQ(NaloScanGlobal::devicePictureFromSerial("A2390100E2"), m_appDir + "default.png");

    // These must come after the check above, which needs a user folder without default.png.
    makeUserPicture("kev3.png");
    makeUserPicture("default.png");
    // "2A8" and "3A8" share the series picture.
    EXPECT_EQ(NaloScanGlobal::devicePictureFromSerial(serialWith("2A8")), m_userDir + "kev3.png");
    EXPECT_EQ(NaloScanGlobal::devicePictureFromSerial(serialWith("3A8")), m_userDir + "kev3.png");
    EXPECT_EQ(NaloScanGlobal::devicePictureFromSerial("A2390100E2"), m_userDir + "default.png");
    // The user folder has no picture for this series, so its default is expected only while the
    // program's folder has no tovanX.svg either.
    if (!QFileInfo::exists(m_appDir + "tovanX.svg")) {
        EXPECT_EQ(NaloScanGlobal::devicePictureFromSerial(serialWith("0L1")), m_userDir + "default.png");
    }
}

TEST(NaloScanGlobalGpu, AdmitsSupportedNamesAndOrdersTiFirst)
{
    const QList<GpuInfo> reported = {
        {0, "NVIDIA GeForce RTX 4090"},
        {1, "NVIDIA GeForce RTX 3060 Ti"},
        {2, "Intel(R) UHD Graphics 770"},
        {3, "nvidia geforce rtx 4080"},
        {4, "NVIDIA RTX A5000"},
        {5, "NVIDIA GeForce RTX 4070 Ti"},
        {6, "NVIDIA GeForce GTX 1080"},
    };
    const QList<GpuInfo> selected = NaloScanGlobal::selectSupportedGpus(reported);
    QStringList names;
    QList<int> indexes;
    for (const GpuInfo& g : selected) {
        names << g.name;
        indexes << g.index;
    }
    // The Intel and GTX cards drop out, and case does not matter for admission. Ti names lead;
    // within each group names run in descending order regardless of case, so 4070 Ti precedes 3060
    // Ti. The indexes stay those of the reported list.
    EXPECT_EQ(names, (QStringList{"NVIDIA GeForce RTX 4070 Ti", "NVIDIA GeForce RTX 3060 Ti", "NVIDIA RTX A5000",
                                  "NVIDIA GeForce RTX 4090", "nvidia geforce rtx 4080"}));
    EXPECT_EQ(indexes, (QList<int>{5, 1, 4, 0, 3}));
    EXPECT_TRUE(NaloScanGlobal::selectSupportedGpus({{0, "Intel(R) UHD Graphics 770"}}).isEmpty());
}

TEST(NaloScanGlobalMisc, TutorialPagePath)
{
    EXPECT_EQ(NaloScanGlobal::tutorialPagePath("meshingpage"),
              QCoreApplication::applicationDirPath() + "/tutorial/meshingpage/index-" + LanguageMgr::currentLanguage()
                  + ".html");
}

TEST(NaloScanGlobalMisc, LaterBatchDevice)
{
    // The digits after "A239" are held against a limit that depends on the sub-type passed in. For
    // 0xe0002, 0042 is not later but 0043 is; for 0xe0001, 0043 is not yet later but 0120 is.
    // "A239" without digits gives false, while "A23" lacks the full prefix and counts as later.
    const struct
    {
        const char* serial;
        int subType;
        bool later;
    } cases[] = {
        {"A2390042E21050M10", 0xe0002, false},
        {"A2390043E21050M10", 0xe0002, true},
        {"A2390042E21051M10", 0xe0001, false},
        {"A2390043E21051M10", 0xe0001, false},
        {"A2390120E21051M10", 0xe0001, true},
        {"A2390042E21050M10", 0, true},
        {"A2390043E21050M10", 0, true},
        {"B2390001E21050M10", 0xe0002, true},  // not the first batch
        {"A2390031E21050M10", 0xe0002, true},  // listed exception
        {"A239x042E21050M10", 0xe0002, false}, // no number reads as 0
        {"A239", 0xe0001, false},
        {"A23", 0xe0001, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NaloScanGlobal::isLaterBatchDevice(c.serial, c.subType), c.later)
            << c.serial << " 0x" << std::hex << c.subType;
    }
}

TEST(NaloScanGlobalMisc, MoveToTrash)
{
    nltest::TempDir dir;
    EXPECT_FALSE(NaloScanGlobal::moveToTrash(dir.file("missing")));

    // The process id keeps the name apart from entries of other runs, since the trash is searched
    // for exactly this name below.
    const QString folder = dir.file("NaloScanGlobalTest-trash-" + QString::number(QCoreApplication::applicationPid()));
    QDir().mkpath(folder);
    ASSERT_TRUE(nltest::writeAll(folder + "/f.txt", "x"));
    ASSERT_TRUE(NaloScanGlobal::moveToTrash(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // It lands in the user's trash (made when missing), never below the
    // working folder.
    const QString name = QFileInfo(folder).fileName();
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("files/" + name)));
    // A folder on another volume than the home folder may go to a trash of that volume, so the
    // place is checked only when both roots agree.
    if (QStorageInfo(dir.path()).rootPath() == QStorageInfo(QDir::homePath()).rootPath()) {
        const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
        EXPECT_EQ(nltest::readAll(trash + "/files/" + name + "/f.txt"), QByteArray("x"));
        // The moved folder and its .trashinfo file form one trash entry, so both are removed. The
        // EXPECT above does not end the test, so this also runs after a mismatch.
        QDir(trash + "/files/" + name).removeRecursively();
        QFile::remove(trash + "/info/" + name + ".trashinfo");
    }
}

} // namespace
