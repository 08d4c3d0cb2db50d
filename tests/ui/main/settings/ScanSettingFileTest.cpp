/*
 * Checks how scan settings travel between the setting panels and a .scanset JSON file, and when
 * such a file is refused. Fake panels and fake file dialogs stand in for the user interface; they
 * supply fixed values and record what is applied or shown. An import loads the file, checks it
 * against the connected scanner's serial, and then hands the settings to both panels or to
 * neither. A save takes the values from the panels, adds the serial and writes the file. The tests
 * start from a valid file and change it in one place, or send panel values through a real file and
 * compare both ends.
 */
#include "ScanSettingFile.h"
#include "Scansetting.h"

#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Serials of two scanners of model "A23" and one of model "B17".
const QString kSerial = QStringLiteral("NS50012345678A23X");
// The first 13 characters differ from kSerial and the last one is missing; just characters 14 to
// 16, "A23", agree. An import that accepts this serial must therefore compare those three
// characters and not the whole text.
const QString kSameModel = QStringLiteral("QQ99999999999A23");
// Differs from kSerial in characters 14 to 16 alone, so comparing the beginnings of the serials
// would wrongly match it.
const QString kOtherModel = QStringLiteral("NS50012345678B17X");

// The accepted starting point for the refusal cases. It returns a new object on each call, so one
// case's edit cannot reach the next. Its values differ from those of FakePanels in every member
// they share, so one set cannot be mistaken for the other.
QJsonObject validFile()
{
    return QJsonObject{
        {"scan_setting",
            QJsonObject{{"camType", kSerial}, {"scanAcc", 1}, {"scanMode", 0}, {"scanObject", 2}, {"hasColor", true},
                {"clearPlane", false}, {"hideSurfaceFactor", 87.5}, {"scanningDistanceLow", 150},
                {"scanningDistanceHigh", 450}}},
        {"cam_setting",
            QJsonObject{{"rgbCamAutoEx", false}, {"rgbCamExValue", 40}, {"rgbCamAutoWB", true}, {"rgbCamWBValue", 55},
                {"rgbCamFillLight", true}, {"depthCamAutoEx", false}, {"depthCamExValue", 12},
                {"cameraRotationState", 1}}},
        {"vision", "v1.0"}};
}

// Changes one member of a nested object, or takes it out when the value is undefined. If the
// nested object is missing, toObject() gives an empty one, and the object is then created with
// this single member.
void setMember(QJsonObject& file, const char* object, const char* member, const QJsonValue& value)
{
    QJsonObject inner = file.value(object).toObject();
    if (value.isUndefined()) {
        inner.remove(member);
    } else {
        inner.insert(member, value);
    }
    // value() returned a copy, so without putting it back the edit would be lost.
    file.insert(object, inner);
}

// Panels that remember what they were given.
struct FakePanels
{
    QString serial = kSerial;
    // Counts rather than flags, so that applying twice is noticed as well as not applying.
    int scanApplied = 0;
    int camApplied = 0;
    QVariantMap scan;
    QVariantMap cam;

    // The callbacks use this object through its address: it has to outlive them, and a changed
    // serial is seen at the next call.
    scanset::Panels panels()
    {
        scanset::Panels p;
        // Eight members and no camType; the serial comes from connectedSerial and makes the ninth
        // member of a saved file.
        p.scanSettings = [] {
            return QVariantMap{{"scanAcc", 2}, {"scanMode", 1}, {"scanObject", 0}, {"hasColor", false},
                {"clearPlane", true}, {"hideSurfaceFactor", 90.0}, {"scanningDistanceLow", 100},
                {"scanningDistanceHigh", 400}};
        };
        // Fills the caller's map instead of returning one, unlike scanSettings above.
        p.cameraSettings = [](QVariantMap& map) {
            map.insert("rgbCamAutoEx", true);
            map.insert("rgbCamExValue", 50);
            map.insert("rgbCamAutoWB", false);
            map.insert("rgbCamWBValue", 33);
            map.insert("rgbCamFillLight", false);
            map.insert("depthCamAutoEx", true);
            map.insert("depthCamExValue", 7);
            map.insert("cameraRotationState", 0);
        };
        p.connectedSerial = [this] { return serial; };
        p.applyScanSettings = [this](const QVariantMap& m) {
            ++scanApplied;
            scan = m;
        };
        p.applyCameraSettings = [this](const QVariantMap& m) {
            ++camApplied;
            cam = m;
        };
        return p;
    }
};

// Prompts that answer with fixed paths and record what they were asked.
struct FilePrompts
{
    // Both paths are read when a dialog callback runs, so a test can set or clear them after the
    // callbacks were handed over. An empty path acts as a cancelled dialog.
    QString savePath;
    QString openPath;
    // Written by the save and the open dialog alike, so it holds the folder of whichever was asked
    // last.
    QString askedFolder;
    QStringList saved;  // "folder|name|text"
    QStringList errors; // "title|text"
    QStringList notices;

    scanset::Prompts prompts()
    {
        scanset::Prompts p;
        p.chooseSaveFile = [this](const QString&, const QString& dir, const QString&) {
            askedFolder = dir;
            return savePath;
        };
        p.chooseOpenFile = [this](const QString&, const QString& dir, const QString&) {
            askedFolder = dir;
            return openPath;
        };
        p.showSaved = [this](const QString& folder, const QString& name, const QString& text) {
            saved << folder + "|" + name + "|" + text;
        };
        p.showError = [this](const QString& title, const QString& text) { errors << title + "|" + text; };
        p.showNotice = [this](const QString& text) { notices << text; };
        return p;
    }
};

TEST(ScanSettingFile, ImportChecksTheWholeFileBeforeApplyingAnything)
{
    using R = scanset::Refusal;
    struct Case
    {
        const char* name;
        // Applied to a fresh valid file; an empty edit leaves the file valid, so that the
        // connected serial decides.
        std::function<void(QJsonObject&)> edit;
        QString connected;
        // R::None means that the file is accepted.
        R expected;
    };
    const QJsonValue none = QJsonValue(QJsonValue::Undefined);
    // Some departures are accepted: a missing cam_setting, another vision and a number for the
    // fill light. Others are refused by kind: a number for hasColor is a wrong type, and a near
    // limit of 500 is out of range because the file's far limit is 450. A camType of 13 characters
    // ends just before the model code, so it counts as another model, as does an empty connected
    // serial.
    const std::vector<Case> cases = {
        {"valid", [](QJsonObject&) {}, kSerial, R::None},
        {"same model code, other serial", [](QJsonObject&) {}, kSameModel, R::None},
        {"another model code", [](QJsonObject&) {}, kOtherModel, R::OtherModel},
        {"no scanner connected", [](QJsonObject&) {}, QString(), R::OtherModel},
        {"camType of 13 characters", [](QJsonObject& f) { setMember(f, "scan_setting", "camType", "NS50012345678"); },
            kSerial, R::OtherModel},
        {"no camType", [&](QJsonObject& f) { setMember(f, "scan_setting", "camType", none); }, kSerial, R::OtherModel},
        {"no cam_setting", [](QJsonObject& f) { f.remove("cam_setting"); }, kSerial, R::None},
        {"other vision", [](QJsonObject& f) { f.insert("vision", "v9"); }, kSerial, R::None},
        {"fill light as a number", [](QJsonObject& f) { setMember(f, "cam_setting", "rgbCamFillLight", 1); }, kSerial,
            R::None},
        {"text for an index", [](QJsonObject& f) { setMember(f, "scan_setting", "scanAcc", "1"); }, kSerial,
            R::WrongType},
        {"fraction for an index", [](QJsonObject& f) { setMember(f, "scan_setting", "scanMode", 1.5); }, kSerial,
            R::WrongType},
        {"number for a switch", [](QJsonObject& f) { setMember(f, "scan_setting", "hasColor", 1); }, kSerial,
            R::WrongType},
        {"number for camType", [](QJsonObject& f) { setMember(f, "scan_setting", "camType", 5); }, kSerial,
            R::WrongType},
        {"array for cam_setting", [](QJsonObject& f) { f.insert("cam_setting", QJsonArray{1}); }, kSerial,
            R::WrongType},
        {"hide-surface factor above 100", [](QJsonObject& f) { setMember(f, "scan_setting", "hideSurfaceFactor", 150); },
            kSerial, R::OutOfRange},
        {"negative exposure", [](QJsonObject& f) { setMember(f, "cam_setting", "depthCamExValue", -3); }, kSerial,
            R::OutOfRange},
        {"rotation state 2", [](QJsonObject& f) { setMember(f, "cam_setting", "cameraRotationState", 2); }, kSerial,
            R::OutOfRange},
        {"near limit beyond the far one",
            [](QJsonObject& f) { setMember(f, "scan_setting", "scanningDistanceLow", 500); }, kSerial, R::OutOfRange},
        {"unknown member", [](QJsonObject& f) { setMember(f, "cam_setting", "laserPower", 3); }, kSerial,
            R::UnknownMember},
        {"unknown top-level member", [](QJsonObject& f) { f.insert("firmware", "x"); }, kSerial, R::UnknownMember},
    };

    nltest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject file = validFile();
        c.edit(file);
        const QString path = dir.file(QStringLiteral("in.scanset"));
        ASSERT_TRUE(nltest::writeAll(path, QJsonDocument(file).toJson()));

        FakePanels panels;
        panels.serial = c.connected;
        FilePrompts prompts;
        prompts.openPath = path;
        scanset::ScanSettingFiles files(prompts.prompts());
        // Runs the path a user takes: the open dialog, the check, the panels and the notice.
        EXPECT_EQ(files.importInteractive(panels.panels()), c.expected == R::None);

        // The interactive import returns just a yes or no, so the same file and serial are checked
        // again directly to learn the reason for a refusal.
        const scanset::Checked checked = scanset::check(Scansetting().loadSettings(path), c.connected);
        EXPECT_EQ(checked.refusal, c.expected) << checked.member.toStdString();
        // Both panels must have been called once or not at all; one of the two alone would be a
        // half-applied file. The case without cam_setting still expects the camera callback to be
        // called once.
        const int applied = c.expected == R::None ? 1 : 0;
        EXPECT_EQ(panels.scanApplied, applied);
        EXPECT_EQ(panels.camApplied, applied);
        // One notice is shown on success too, with the text that belongs to R::None.
        ASSERT_EQ(prompts.notices.size(), 1);
        EXPECT_EQ(prompts.notices.first(), scanset::ScanSettingFiles::refusalText(c.expected));
        // The folder is remembered even when the file in it was refused, and it ends with a slash.
        EXPECT_EQ(files.rememberedFolder(), dir.path() + "/");
    }

    // The texts the user sees for the two kinds of refusal differ.
    EXPECT_NE(scanset::ScanSettingFiles::refusalText(R::OtherModel),
              scanset::ScanSettingFiles::refusalText(R::OutOfRange));
}

TEST(ScanSettingFile, ImportOfAnUnreadableFileIsRefusedAsAnotherModel)
{
    nltest::TempDir dir;
    const QString broken = dir.file(QStringLiteral("broken.scanset"));
    ASSERT_TRUE(nltest::writeAll(broken, "{ not json"));
    // A file that is not JSON and a file that does not exist get the same refusal as a file
    // without camType.
    for (const QString& path : {broken, dir.file(QStringLiteral("missing.scanset"))}) {
        FakePanels panels;
        scanset::ScanSettingFiles files(FilePrompts().prompts());
        EXPECT_EQ(files.importFrom(path, panels.panels()).refusal, scanset::Refusal::OtherModel);
        // The counters only go up, so a sum of zero means that neither panel was called.
        EXPECT_EQ(panels.scanApplied + panels.camApplied, 0);
    }
}

TEST(ScanSettingFile, SavedFileRoundTripsIntoThePanels)
{
    nltest::TempDir dir;
    // The values are saved from this object and imported into a second one below, so what arrives
    // there has gone through the file.
    FakePanels source;
    FilePrompts prompts;
    prompts.savePath = dir.file(QStringLiteral("good")); // typed without the extension
    scanset::ScanSettingFiles files(prompts.prompts());
    ASSERT_TRUE(files.saveInteractive(source.panels()));

    const QString path = dir.file(QStringLiteral("good.scanset"));
    ASSERT_TRUE(QFile::exists(path));
    // The reported folder ends with a slash, and the name carries the extension that was added to
    // the typed "good".
    ASSERT_EQ(prompts.saved, QStringList{dir.path() + "/|good.scanset|当前扫描设置参数已保存"});
    EXPECT_TRUE(prompts.errors.isEmpty());

    const QByteArray text = nltest::readAll(path);
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    // QJsonObject returns its keys sorted, so this order says nothing about the order in the file.
    EXPECT_EQ(o.keys(), (QStringList{"cam_setting", "scan_setting", "vision"}));
    EXPECT_EQ(o.value("scan_setting").toObject().size(), 9);
    EXPECT_EQ(o.value("cam_setting").toObject().size(), 8);
    EXPECT_EQ(o.value("vision").toString(), "v1.0");
    EXPECT_EQ(o.value("scan_setting").toObject().value("camType").toString(), kSerial);
    // Looks at the raw text, because parsed JSON no longer tells 400 from 400.0.
    EXPECT_TRUE(text.contains("\"scanningDistanceHigh\": 400")) << "whole numbers without a decimal point";

    // The remembered folder is where both dialogs open next.
    prompts.openPath = path;
    FakePanels target;
    // Another serial of the same model, so the round trip also covers passing a file to a second
    // scanner.
    target.serial = kSameModel;
    ASSERT_TRUE(files.importInteractive(target.panels()));
    EXPECT_EQ(prompts.askedFolder, dir.path() + "/");
    QVariantMap expectedScan = source.panels().scanSettings();
    // The scan panel also receives camType, with the serial stored in the file and not that of the
    // scanner now connected.
    expectedScan.insert("camType", kSerial);
    EXPECT_EQ(target.scan, expectedScan);
    QVariantMap expectedCam;
    source.panels().cameraSettings(expectedCam);
    EXPECT_EQ(target.cam, expectedCam);
    // JSON has a single number type, and comparing variants can treat 2 and 2.0 as equal, so the
    // integer type is checked on its own.
    EXPECT_EQ(target.scan.value("scanAcc").userType(), QMetaType::Int);
}

// The three list members are always in a saved file: a list without a current
// entry is written as -1, and such a file imports, leaving that list alone.
TEST(ScanSettingFile, ListsWithoutACurrentEntryAreWrittenAndImported)
{
    // Four members are enough here, as compose and check accept settings without the others.
    const QVariantMap full{{"scanAcc", 2}, {"scanMode", 1}, {"scanObject", 0}, {"hasColor", false}};
    const struct
    {
        const char* left;
        const char* rest[2];
    } cases[] = {{"scanAcc", {"scanMode", "scanObject"}},
                 {"scanMode", {"scanAcc", "scanObject"}},
                 {"scanObject", {"scanAcc", "scanMode"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        QVariantMap settings = full;
        settings.remove(c.left);
        // The camera settings are left empty; the scan part is what matters here.
        const QVariantMap file = scanset::compose(settings, kSerial, {});
        const QVariantMap written = file.value("scan_setting").toMap();
        EXPECT_EQ(written.value(c.left), QVariant(-1));

        nltest::TempDir dir;
        const QString path = dir.file(QStringLiteral("none.scanset"));
        // Goes through the real writer and reader, so the -1 has to survive as a number in the
        // file as well as in the map.
        ASSERT_TRUE(Scansetting().saveSettings(path, file));
        const QJsonObject saved = QJsonDocument::fromJson(nltest::readAll(path)).object();
        EXPECT_EQ(saved.value("scan_setting").toObject().value(c.left), QJsonValue(-1));

        const scanset::Checked checked = scanset::check(Scansetting().loadSettings(path), kSerial);
        ASSERT_TRUE(checked.accepted()) << checked.member.toStdString();
        // The check takes the -1 out of its result. The panel then gets no entry for this list and
        // is not told to select index -1.
        EXPECT_FALSE(checked.scanSetting.contains(c.left));
        for (const char* other : c.rest) {
            // A missing entry in one list must not cost the other two their values.
            EXPECT_EQ(checked.scanSetting.value(other), full.value(other)) << other;
        }
    }

    // Below -1 is still out of range.
    QJsonObject file = validFile();
    // One below the accepted -1, which fixes the lower end of the range.
    setMember(file, "scan_setting", "scanAcc", -2);
    nltest::TempDir dir;
    const QString path = dir.file(QStringLiteral("bad.scanset"));
    ASSERT_TRUE(nltest::writeAll(path, QJsonDocument(file).toJson()));
    EXPECT_EQ(scanset::check(Scansetting().loadSettings(path), kSerial).refusal, scanset::Refusal::OutOfRange);
}

TEST(ScanSettingFile, FailedSaveIsReportedNotConfirmed)
{
    nltest::TempDir dir;
    // A folder that cannot exist, even for root: its parent is a file.
    ASSERT_TRUE(nltest::writeAll(dir.file(QStringLiteral("plain")), "x"));
    FakePanels panels;
    FilePrompts prompts;
    prompts.savePath = dir.file(QStringLiteral("plain/sub/out.scanset"));
    scanset::ScanSettingFiles files(prompts.prompts());
    EXPECT_FALSE(files.saveInteractive(panels.panels()));
    EXPECT_TRUE(prompts.saved.isEmpty()) << "no \"保存成功\" for a file that was not written";
    ASSERT_EQ(prompts.errors.size(), 1);
    // The message has to name the file that could not be written.
    EXPECT_TRUE(prompts.errors.first().contains("out.scanset"));

    // A cancelled dialog does nothing at all.
    prompts.savePath.clear();
    // Cleared so that the last check sees the cancelled run alone; the list of saved files is
    // known to be empty already.
    prompts.errors.clear();
    EXPECT_FALSE(files.saveInteractive(panels.panels()));
    EXPECT_TRUE(prompts.errors.isEmpty() && prompts.saved.isEmpty());
}

} // namespace
