// Calibration settings file: the file a first run creates, the per-model
// defaults, the coverCfg rule, and what happens to edited, malformed and
// unwritable files.

#include "CalibConfig.h"
#include "CalibSettingsFile.h"
#include "UtilNumber.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sys/stat.h>
#include <type_traits>

namespace settingsfiletest {

using namespace nl;

// Checked at compile time, because deleting a derived object through a base pointer without a
// virtual destructor is undefined behaviour.
static_assert(std::has_virtual_destructor<IniCfg>::value, "configuration objects are deleted through a base");

// Reads raw bytes, which the comparisons with the golden text rely on. A missing file gives an
// empty string.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The folder must already exist, since ofstream creates none.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would match at every position and
// the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Bundles the version with the comparison function; a model without that function never counts a
// firmware as new enough.
CalibModelInfo firmware(const std::string& version)
{
    return CalibModelInfo{version, util::compareFirmwareVersion};
}

// A serial of the model code: 13 characters, the code, the 17th character
// and four more.
std::string serialOf(const std::string& code, char seventeenth = '1')
{
    return "NS20260100001" + code + seventeenth + "0042";
}

// The file a type-16 scanner's first calibration run creates; @DIR@ stands
// for the settings folder.
const char* const kGoldenTovan = R"([Main]
coverCfg=20
[Path]
WorkDir=@DIR@/default
[PixelSize]
pixelSize=840
[ScanParam]
rgbAuto=false
depthAuto=false
gain=1
exposure=5000
frameTime=7000
frameWidth=1600
frameHeight=1200
[threshold]
depthDefinition=1.000000
rgbDefinition=0.500000
distance=10
position=10
angleMin=10
angleMax=10
invalidFrameCount=3
[Proecess]
picNum=2
pixelDiff=6
[Precision]
valid=0.500000
validLC=30.000000
invalid=10.000000
accurate=0.200000
single=0.500000
HorAngle=10.000000
validDimension=1.000000
[CrudeCheck]
errorFrameCount=30
[Test]
UserDefalutMarkConfig=false
errorCheck=0
scannerShowRightImage=false
[CameraParam]
rgbExposure=8
luminance=48
[Laser]
checkThreshold_crossDirection_ID0=0.200000
checkThreshold_crossDirection_ID1=0.200000
checkThreshold_crossDirection_ID2=0.200000
checkThreshold_crossDirection_ID3=0.200000
checkThreshold_crossDirection_ID4=0.200000
checkThreshold_crossDirection_ID5=0.200000
checkThreshold_crossDirection_ID6=0.200000
checkThreshold_parallelDirection_ID0=0.200000
checkThreshold_parallelDirection_ID1=0.200000
checkThreshold_parallelDirection_ID2=0.200000
checkThreshold_parallelDirection_ID3=0.200000
checkThreshold_parallelDirection_ID4=0.200000
checkThreshold_parallelDirection_ID5=0.200000
checkThreshold_parallelDirection_ID6=0.200000
piontCount_crossDirection_ID0=1500 5000 5000 1000
piontCount_crossDirection_ID1=1500 7000 5000 1000
piontCount_crossDirection_ID2=2000 7000 6000 1500
piontCount_crossDirection_ID3=2000 7000 6000 1500
piontCount_crossDirection_ID4=1500 5000 5000 1500
piontCount_crossDirection_ID5=1000 4000 5000 1000
piontCount_crossDirection_ID6=500 2000 2000 1000
piontCount_parallelDirection_ID0=1000 7000 5000 1000
piontCount_parallelDirection_ID1=2000 5000 5000 1000
piontCount_parallelDirection_ID2=2000 5000 5000 1000
piontCount_parallelDirection_ID3=2000 5000 5000 1000
piontCount_parallelDirection_ID4=1000 5000 5000 1000
piontCount_parallelDirection_ID5=2000 7000 7000 1000
piontCount_parallelDirection_ID6=1000 6000 6000 1000
bOutputPoints=false
)";

TEST(CalibSettingsFile, firstRunOfTheLaserScannerCreatesTheGoldenFile)
{
    nltest::TempDir dir;
    const std::string calibDir = dir.fileStd("calibration");
    CalibConfig config;
    ASSERT_TRUE(config.init(16, calibDir, serialOf("0L1"), firmware("v1.0.0.0")));
    EXPECT_EQ(config.configPath(), calibDir + "/NaloCalibration_highReso_0L1.ini");
    // No file exists yet, so the load fails to open it. That is the normal first run: init still
    // succeeds and writes the defaults.
    EXPECT_EQ(config.lastLoadCode(), IniFile::kOpenFailed);
    EXPECT_EQ(config.lastSaveCode(), IniFile::kOk);
    // Compares the whole file byte for byte, so order of sections and keys, spelling and number
    // format are all fixed by the golden text.
    EXPECT_EQ(readText(config.configPath()), replaceAll(kGoldenTovan, "@DIR@", calibDir));

    const CalibConfigValues& s = config.settings();
    EXPECT_TRUE(config.isHighResolution());
    EXPECT_EQ(s.frameWidth, 1600);
    EXPECT_EQ(s.frameHeight, 1200);
    EXPECT_EQ(s.picNum, 2);
    EXPECT_EQ(s.pixelDiff, 6);
    EXPECT_DOUBLE_EQ(s.validLC, 30.0);
    EXPECT_FALSE(s.UserDefalutMarkConfig);
    EXPECT_EQ(s.WorkDir, calibDir + "/default");
    // The lists gather the seven single keys ID0 to ID6 of each direction in that order.
    EXPECT_EQ(s.crossDirectionThresholds, std::vector<double>(7, 0.2));
    EXPECT_EQ(s.parallelDirectionThresholds, std::vector<double>(7, 0.2));

    // The next run reads the file and writes the same bytes back.
    CalibConfig again;
    // 3L1 shares device code 0L1, and type 16 is high resolution even with an empty firmware, so
    // this serial leads to the same file.
    ASSERT_TRUE(again.init(16, calibDir, serialOf("3L1"), firmware("")));
    EXPECT_EQ(again.configPath(), config.configPath());
    EXPECT_EQ(again.lastLoadCode(), IniFile::kOk);
    // Loading and saving must be stable: a second run may not reorder keys or reformat values.
    EXPECT_EQ(readText(config.configPath()), replaceAll(kGoldenTovan, "@DIR@", calibDir));
}

TEST(CalibSettingsFile, firstRunOfAnotherModelDiffersOnlyInItsDefaults)
{
    nltest::TempDir dir;
    const std::string calibDir = dir.fileStd("calibration");
    CalibConfig config;
    // The high version number changes nothing here, because this model has no high-resolution
    // mode.
    ASSERT_TRUE(config.init(1, calibDir, serialOf("0A4"), firmware("v9.9.9.9")));
    EXPECT_EQ(config.configPath(), calibDir + "/NaloCalibration_0A5.ini");
    EXPECT_FALSE(config.isHighResolution());
    std::string expected = replaceAll(kGoldenTovan, "@DIR@", calibDir);
    for (const auto& change : std::vector<std::pair<std::string, std::string>>{
             {"frameWidth=1600", "frameWidth=640"},
             {"frameHeight=1200", "frameHeight=400"},
             {"angleMin=10", "angleMin=5"},
             {"angleMax=10", "angleMax=15"},
             {"picNum=2", "picNum=4"},
             {"pixelDiff=6", "pixelDiff=4"},
             {"validLC=30.000000", "validLC=3.000000"},
             {"UserDefalutMarkConfig=false", "UserDefalutMarkConfig=true"}}) {
        // The line break ties the match to the complete value: without it "picNum=2" would also
        // match the start of "picNum=20".
        expected = replaceAll(expected, change.first + "\n", change.second + "\n");
    }
    EXPECT_EQ(readText(config.configPath()), expected);
}

// Expected defaults of the keys that differ between models: {high, low}
// resolution; a model without a high-resolution mode has both alike.
struct ModelDefaults
{
    CalibModelClass model;
    const char* name;
    // Keyed by the name in the settings file. All numbers are held as double to suit
    // defaultNumber; for UserDefalutMarkConfig 1 stands for true and 0 for false.
    std::map<std::string, std::pair<double, double>> values;
};

// For defaults that do not depend on the resolution.
std::pair<double, double> both(double value)
{
    return {value, value};
}

// One row for each model class. The test that uses it compares the row count with
// kCalibModelClassCount, so a new class needs a row here.
std::vector<ModelDefaults> modelDefaultTable()
{
    // frameWidth, frameHeight, distance, angleMin, angleMax, picNum, pixelDiff,
    // validLC, UserDefalutMarkConfig, rgbExposure, luminance
    const auto row = [](CalibModelClass model, const char* name, std::pair<double, double> width,
                        std::pair<double, double> height, double distance, double angleMin, double angleMax,
                        double picNum, double pixelDiff, double validLC, std::pair<double, double> markConfig,
                        double rgbExposure, double luminance) {
        // Turns the positional arguments into entries under the key names, so the order in the
        // comment above must match the parameters.
        return ModelDefaults{model,
                             name,
                             {{"frameWidth", width},
                              {"frameHeight", height},
                              {"distance", both(distance)},
                              {"angleMin", both(angleMin)},
                              {"angleMax", both(angleMax)},
                              {"picNum", both(picNum)},
                              {"pixelDiff", both(pixelDiff)},
                              {"validLC", both(validLC)},
                              {"UserDefalutMarkConfig", markConfig},
                              {"rgbExposure", both(rgbExposure)},
                              {"luminance", both(luminance)}}};
    };
    using M = CalibModelClass;
    // High comes first, as in the pairs of ModelDefaults; swapping the two would exchange the
    // resolutions throughout the table.
    const auto hl = [](double high, double low) { return std::make_pair(high, low); };
    // For most models with two resolutions UserDefalutMarkConfig is hl(0, 1): off in high, on in
    // low. CfgKev3_Plus keeps it on and CfgBolterwyn2Pro off in both. CfgTovan has equal pairs
    // because it is high resolution with any firmware.
    return {
        row(M::CustomCfg, "CustomCfg", both(640), both(400), 10, 10, 10, 4, 4, 3.0, both(1), 8, 48),
        row(M::CfgKev2, "CfgKev2", both(640), both(400), 10, 5, 15, 4, 4, 3.0, both(1), 8, 48),
        row(M::CfgTosk, "CfgTosk", both(640), both(400), 10, 5, 15, 4, 4, 3.0, both(1), 8, 48),
        row(M::CfgVelta, "CfgVelta", both(640), both(400), 20, 5, 15, 4, 4, 3.0, both(1), 8, 48),
        row(M::CfgKev3, "CfgKev3", hl(1280, 640), hl(800, 400), 10, 10, 10, 4, 4, 3.0, hl(0, 1), 2, 48),
        row(M::CfgCorbalt, "CfgCorbalt", both(640), both(400), 10, 10, 10, 4, 4, 3.0, both(1), 2, 48),
        row(M::CfgVeltaMax, "CfgVeltaMax", hl(1600, 800), hl(1200, 600), 20, 5, 15, 4, 4, 3.0, hl(0, 1), 8, 48),
        row(M::Cfgtosk2, "Cfgtosk2", hl(1600, 800), hl(1200, 600), 10, 5, 15, 4, 4, 3.0, hl(0, 1), 2, 48),
        row(M::CfgQuendaN, "CfgQuendaN", hl(1600, 800), hl(1200, 600), 10, 5, 15, 4, 4, 5.0, hl(0, 1), 0, 120),
        row(M::CfgQuendaF, "CfgQuendaF", hl(1600, 800), hl(1200, 600), 20, 10, 5, 4, 4, 5.0, hl(0, 1), 0, 48),
        row(M::CfgKev3_2A8, "CfgKev3_2A8", hl(1280, 640), hl(800, 400), 10, 10, 10, 4, 4, 3.0, hl(0, 1), 2, 48),
        row(M::CfgBolterwyn2Pro, "CfgBolterwyn2Pro", hl(1600, 800), hl(1200, 600), 20, 5, 15, 4, 4, 4.4, both(0), 0,
            48),
        row(M::CfgGlimtPlus, "CfgGlimtPlus", both(640), both(400), 10, 5, 15, 4, 4, 3.0, both(1), 8, 48),
        row(M::CfgKev3_Plus, "CfgKev3_Plus", hl(1280, 640), hl(800, 400), 10, 10, 10, 4, 4, 3.0, both(1), 2, 48),
        row(M::CfgTovan, "CfgTovan", both(1600), both(1200), 10, 10, 10, 2, 6, 30.0, both(0), 8, 48),
    };
}

// The plain configuration's defaults of every other key, as the file holds them.
const std::map<std::string, std::string> kPlainDefaults = {
    {"coverCfg", "20"},           {"pixelSize", "840"},          {"rgbAuto", "false"},
    {"depthAuto", "false"},       {"gain", "1"},                 {"exposure", "5000"},
    {"frameTime", "7000"},        {"depthDefinition", "1.000000"}, {"rgbDefinition", "0.500000"},
    {"position", "10"},           {"invalidFrameCount", "3"},    {"valid", "0.500000"},
    {"invalid", "10.000000"},     {"accurate", "0.200000"},      {"single", "0.500000"},
    {"HorAngle", "10.000000"},    {"validDimension", "1.000000"}, {"errorFrameCount", "30"},
    {"errorCheck", "0"},          {"scannerShowRightImage", "false"}, {"bOutputPoints", "false"},
    {"checkThreshold_crossDirection_ID3", "0.200000"}, {"checkThreshold_parallelDirection_ID6", "0.200000"},
    {"piontCount_crossDirection_ID6", "500 2000 2000 1000"},
    {"piontCount_parallelDirection_ID5", "2000 7000 7000 1000"},
};

TEST(CalibSettingsFile, everyModelHasItsDefaultsInBothResolutions)
{
    const std::vector<ModelDefaults> table = modelDefaultTable();
    // Fails as soon as a model class is added without its row of expected defaults.
    ASSERT_EQ(table.size(), static_cast<std::size_t>(kCalibModelClassCount));
    for (const ModelDefaults& expected : table) {
        for (const bool newFirmware : {true, false}) {
            SCOPED_TRACE(std::string(expected.name) + (newFirmware ? " new firmware" : " old firmware"));
            // The first version lies above the minimum of every model that has one, the second
            // below. No settings file is loaded, so the values can only be defaults.
            const auto cfg = makeCalibModelCfg(expected.model, "/settings",
                                               firmware(newFirmware ? "v9.99.99.0" : "v0.0.0.0"));
            EXPECT_STREQ(calibModelClassName(cfg->modelClass()), expected.name);
            // Taken from the object rather than from newFirmware, since the two can differ:
            // CfgKev2 stays low with new firmware and CfgTovan is high with old.
            const bool high = cfg->isHighResolution();
            // Defaults are in place from construction on; reading the
            // defaults again changes nothing.
            const CalibFileValues constructed = cfg->values();
            // With no file behind it, loadAll finds no key and has to arrive at the same defaults
            // the constructor set.
            cfg->loadAll();
            for (const auto& value : expected.values) {
                const CalibKeyInfo* key = findCalibKey(value.first);
                // Stops on a misspelt name in the table, as the pointer is used right below.
                ASSERT_NE(key, nullptr) << value.first;
                // For example CfgKev3 expects a frameWidth of 1280 in high and 640 in low
                // resolution.
                const double want = high ? value.second.first : value.second.second;
                EXPECT_DOUBLE_EQ(cfg->defaultNumber(key->key), want) << value.first;
                EXPECT_EQ(calibValueText(constructed, key->key), calibValueText(cfg->values(), key->key))
                    << value.first;
            }
            for (const auto& plain : kPlainDefaults) {
                const CalibKeyInfo* key = findCalibKey(plain.first);
                ASSERT_NE(key, nullptr) << plain.first;
                // Compared as text, which also fixes the written form: 1.000000 for a double,
                // false for a bool.
                EXPECT_EQ(calibValueText(cfg->values(), key->key), plain.second) << plain.first;
            }
            EXPECT_EQ(cfg->values().WorkDir, "/settings/default");
        }
    }
}

TEST(CalibSettingsFile, highResolutionFollowsTheMinimumFirmware)
{
    struct Case
    {
        CalibModelClass model;
        const char* firmware;
        bool high;
    };
    const Case cases[] = {
        {CalibModelClass::CfgKev3, "v3.2.21.9", false},     {CalibModelClass::CfgKev3, "v3.2.22.0", true},
        {CalibModelClass::CfgKev3, "v3.3.0.0", true},       {CalibModelClass::CfgKev3, "v3.2.23", false},
        {CalibModelClass::CfgKev3_Plus, "v3.2.22.0", true}, {CalibModelClass::CfgKev3_2A8, "v3.10.0.0", true},
        {CalibModelClass::CfgVeltaMax, "v4.1.27.99", false}, {CalibModelClass::Cfgtosk2, "v4.1.28.0", true},
        {CalibModelClass::CfgBolterwyn2Pro, "v5.0.0.0", true}, {CalibModelClass::CfgQuendaN, "v2.5.25.0", true},
        {CalibModelClass::CfgQuendaF, "v2.5.24.0", false},  {CalibModelClass::CfgTovan, "", true},
        {CalibModelClass::CfgTovan, "v0.0.0.1", true},      {CalibModelClass::CfgKev2, "v99.0.0.0", false},
        {CalibModelClass::CustomCfg, "v99.0.0.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(calibModelClassName(c.model)) + " " + c.firmware);
        EXPECT_EQ(makeCalibModelCfg(c.model, "/s", firmware(c.firmware))->isHighResolution(), c.high);
    }
    // Without a comparison no firmware is new enough.
    EXPECT_FALSE(makeCalibModelCfg(CalibModelClass::CfgKev3, "/s", CalibModelInfo{"v9.0.0.0", {}})
                     ->isHighResolution());
}

TEST(CalibSettingsFile, firmwareComparison)
{
    struct Case
    {
        const char* a;
        const char* b;
        int result;
    };
    // 0 means equal, 1 the first is newer, 2 the second is newer, and -1 that the numbers of parts
    // differ. Parts are compared as numbers, so 10 is above 9 and 02 equals 2. The letter v is
    // ignored, even doubled or inside, which makes "vv1.v2" equal to "1.2".
    const Case cases[] = {
        {"v3.2.22.0", "v3.2.22.0", 0}, {"v3.3.0.0", "v3.2.22.0", 1}, {"v3.2.21.9", "v3.2.22.0", 2},
        {"v3.2.23", "v3.2.22.0", -1},  {"v3.10", "v3.9", 1},          {"3.2", "v3.2", 0},
        {"vv1.v2", "1.2", 0},          {"1.2.3", "1.2", -1},          {"v1.02", "v1.2", 0},
        {"v2.0", "v10.0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(util::compareFirmwareVersion(c.a, c.b), c.result);
    }
}

// A settings file as a user might have left it, and what init must make of it.
struct EditedFile
{
    const char* what;
    // The text placed before the shared edits. The first case passes the edits pointer itself,
    // meaning nothing is placed before them.
    const char* file;
    // Expected record values after init.
    int frameWidth;
    int gain;
    double valid;
    bool markConfig;
    const char* workDir; // null: the default
    // Expected both in the record and in the rewritten file.
    const char* pointCount;
};

TEST(CalibSettingsFile, coverCfgDecidesWhetherEditedValuesStay)
{
    // Covers each value type, a directory, a key in an unknown section and uneven spaces. The
    // outer spaces of the point counts are dropped on reading and the inner ones kept: "7 8  9
    // 10".
    const char* const edits = "[Path]\nWorkDir=/work\n[ScanParam]\nframeWidth=999\ngain=7\n[Precision]\nvalid=0.2\n"
                              "[Test]\nUserDefalutMarkConfig=TRUE\n[Laser]\n"
                              "piontCount_crossDirection_ID0=  7 8  9 10 \n[Extra]\nmine=1\n";
    // Without a coverCfg key, or with 20, the edited values stay. With 19, nothing or a word, all
    // of them give way to the defaults, the work directory included. The flag is true in every row
    // because the edit and this model's default agree.
    const EditedFile cases[] = {
        {"no coverCfg: values kept", edits, 999, 7, 0.2, true, "/work", "7 8  9 10"},
        {"coverCfg 20: values kept", "[Main]\ncoverCfg=20\n", 999, 7, 0.2, true, "/work", "7 8  9 10"},
        {"coverCfg 19: defaults", "[Main]\ncoverCfg=19\n", 640, 1, 0.5, true, nullptr, "1500 5000 5000 1000"},
        {"coverCfg empty: defaults", "[Main]\ncoverCfg=\n", 640, 1, 0.5, true, nullptr, "1500 5000 5000 1000"},
        {"coverCfg text: defaults", "[Main]\ncoverCfg=twenty\n", 640, 1, 0.5, true, nullptr, "1500 5000 5000 1000"},
    };
    for (const EditedFile& c : cases) {
        SCOPED_TRACE(c.what);
        nltest::TempDir dir;
        const std::string calibDir = dir.pathStd();
        const std::string path = calibDir + "/NaloCalibration_0A5.ini";
        // A pointer comparison: it recognises the first case, which would otherwise hold the edits
        // twice.
        const std::string original = std::string(c.file == edits ? "" : c.file) + edits;
        writeText(path, original);
        CalibConfig config;
        ASSERT_TRUE(config.init(1, calibDir, serialOf("0A5"), firmware("v1.0.0.0")));
        const CalibConfigValues& s = config.settings();
        EXPECT_EQ(s.frameWidth, c.frameWidth);
        EXPECT_EQ(s.gain, c.gain);
        EXPECT_DOUBLE_EQ(s.valid, c.valid);
        EXPECT_EQ(s.UserDefalutMarkConfig, c.markConfig);
        // Null cannot be put in the table as a path, because the default depends on the temporary
        // folder of the case.
        EXPECT_EQ(s.WorkDir, c.workDir != nullptr ? std::string(c.workDir) : calibDir + "/default");
        EXPECT_EQ(s.piontCount_crossDirection_ID0, c.pointCount);

        // The rewritten file: coverCfg 20, every key, the unknown key kept,
        // doubles in six decimals, the point counts as read.
        IniFile saved;
        // Reads the file afresh from disk, so the checks below concern what init saved and not
        // what it holds in memory.
        ASSERT_EQ(saved.load(path), IniFile::kOk);
        std::string text;
        EXPECT_EQ(saved.getValue("Main", "coverCfg", &text), IniFile::kOk);
        EXPECT_EQ(text, "20");
        // Only its presence matters: saving must not drop a key the program does not know, even
        // when the known values are reset.
        EXPECT_EQ(saved.getValue("Extra", "mine", &text), IniFile::kOk);
        EXPECT_EQ(saved.getValue("Precision", "valid", &text), IniFile::kOk);
        // The exact comparison is sound because the table holds the same literal 0.2; the other
        // rows hold 0.5.
        EXPECT_EQ(text, c.valid == 0.2 ? "0.200000" : "0.500000");
        EXPECT_EQ(saved.getValue("Laser", "piontCount_crossDirection_ID0", &text), IniFile::kOk);
        EXPECT_EQ(text, c.pointCount);
        // The edited file had no such key, so finding it shows that missing keys are added on
        // saving.
        EXPECT_EQ(saved.getValue("Laser", "bOutputPoints", &text), IniFile::kOk);
        EXPECT_EQ(saved.getValue("Test", "UserDefalutMarkConfig", &text), IniFile::kOk);
        // The word TRUE from the edits is accepted on reading and comes back in lower case.
        EXPECT_EQ(text, "true");
    }
}

TEST(CalibSettingsFile, fileWithoutCoverCfgGainsItLast)
{
    nltest::TempDir dir;
    const std::string path = dir.fileStd("NaloCalibration_0A5.ini");
    writeText(path, "# my notes\n[ScanParam]\ngain=3 # chosen by hand\n");
    CalibConfig config;
    ASSERT_TRUE(config.init(1, dir.pathStd(), serialOf("0A5"), firmware("")));
    const std::string text = readText(path);
    // rfind with position 0 tests whether the text begins with this part. Comments survive, though
    // the space after the # of the trailing one goes. Missing keys of an existing section are
    // added right behind the keys it has.
    EXPECT_EQ(text.rfind("# my notes\n[ScanParam]\ngain=3 #chosen by hand\nrgbAuto=false\ndepthAuto=false\n"
                         "exposure=5000\n",
                         0),
              0u)
        << text;
    // The missing section is added behind the user's own text, not at the top, and the sections
    // after it follow the usual order.
    EXPECT_NE(text.find("[Main]\ncoverCfg=20\n[Path]\n"), std::string::npos) << text;
}

TEST(CalibSettingsFile, boolWordsAndEmptyWorkDir)
{
    struct Case
    {
        const char* text;
        bool expected;
    };
    // CfgKev3 without high resolution defaults to true, so "false" words show.
    const Case cases[] = {{"TRUE", true}, {"1", true}, {"False", false}, {"0", false}, {"maybe", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        nltest::TempDir dir;
        // With no coverCfg key the values in the file are kept, so each word is really
        // interpreted.
        writeText(dir.fileStd("NaloCalibration_0A8.ini"),
                  std::string("[Test]\nUserDefalutMarkConfig=") + c.text + "\n[Path]\nWorkDir=\n");
        CalibConfig config;
        ASSERT_TRUE(config.init(5, dir.pathStd(), serialOf("0A8"), firmware("v3.2.21.0")));
        // A word that is not understood, here "maybe", leaves the default in place, which is why
        // it yields true.
        EXPECT_EQ(config.settings().UserDefalutMarkConfig, c.expected);
        // An empty value counts as given: it is not replaced by the default directory.
        EXPECT_EQ(config.workDir(), "");
    }
}

TEST(CalibSettingsFile, malformedFileIsLeftAsItIs)
{
    nltest::TempDir dir;
    const std::string path = dir.fileStd("NaloCalibration_0A5.ini");
    // The broken line sits between two valid keys, so the test can tell what was read before it
    // from what was not reached after it.
    const std::string original = "[Main]\ncoverCfg=20\n[ScanParam]\ngain=7\nthis line is broken\nexposure=123\n"
                                 "# and my notes\n";
    writeText(path, original);
    nltest::LogCapture::instance().clear();
    CalibConfig config;
    // init succeeds even though the file cannot be parsed; the caller learns of it from
    // lastLoadCode and the log.
    ASSERT_TRUE(config.init(1, dir.pathStd(), serialOf("0A5"), firmware("")));
    // Saving after a partial read would lose what stands behind the broken line, here exposure and
    // the notes, so the file must not be touched.
    EXPECT_EQ(readText(path), original);
    EXPECT_EQ(config.lastLoadCode(), IniFile::kParseLineFailed);
    // -1 is not the result of a write: saving was skipped.
    EXPECT_EQ(config.lastSaveCode(), -1);
    EXPECT_EQ(config.settings().gain, 7);          // read before the broken line
    EXPECT_EQ(config.settings().exposure, 5000);   // after it: the default
    EXPECT_EQ(config.settings().frameWidth, 640);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("left as it is"));
    EXPECT_TRUE(nltest::LogCapture::instance().contains("this line is broken"));
}

TEST(CalibSettingsFile, unwritableFileIsReportedAndDefaultsStay)
{
    nltest::TempDir dir;
    // A folder where the file should be: it cannot be read or replaced.
    const std::string path = dir.fileStd("NaloCalibration_0A7.ini");
    // A folder at this path makes writing fail whatever the user's rights are, which removing the
    // write permission would not do for root.
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    nltest::LogCapture::instance().clear();
    CalibConfig config;
    // Failing to write is no reason to fail init: the settings in memory are complete and usable.
    ASSERT_TRUE(config.init(4, dir.pathStd(), serialOf("0A7"), firmware("")));
    EXPECT_EQ(config.lastSaveCode(), IniFile::kWriteFailed);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("not written"));
    EXPECT_EQ(config.settings().distance, 20); // CfgVelta's default
    EXPECT_EQ(config.settings().WorkDir, dir.pathStd() + "/default");
}

TEST(CalibSettingsFile, secondInitStartsTheThresholdListsAfresh)
{
    nltest::TempDir dir;
    // One key of each direction is changed, at different positions, so mixed-up lists or positions
    // would show.
    writeText(dir.fileStd("NaloCalibration_0A5.ini"),
              "[Laser]\ncheckThreshold_crossDirection_ID2=0.7\ncheckThreshold_parallelDirection_ID6=0.05\n");
    CalibConfig config;
    ASSERT_TRUE(config.init(1, dir.pathStd(), serialOf("0A5"), firmware("")));
    // The same object again. If the lists were only appended to, each would now hold 14 entries
    // instead of 7.
    ASSERT_TRUE(config.init(1, dir.pathStd(), serialOf("0A5"), firmware("")));
    const CalibConfigValues& s = config.settings();
    // The changed ID2 is the third entry and, in the other direction, ID6 the last.
    EXPECT_EQ(s.crossDirectionThresholds, (std::vector<double>{0.2, 0.2, 0.7, 0.2, 0.2, 0.2, 0.2}));
    EXPECT_EQ(s.parallelDirectionThresholds, (std::vector<double>{0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.05}));
    EXPECT_DOUBLE_EQ(s.checkThreshold_crossDirection_ID2, 0.7);
}

TEST(CalibSettingsFile, getterWithDefaultDoesNotReadTheFile)
{
    nltest::TempDir dir;
    const std::string path = dir.fileStd("s.ini");
    writeText(path, "[ScanParam]\ngain=9\n[threshold]\ndistance=33\n");
    // Built directly rather than through CalibConfig, so nothing is saved behind the test's back.
    // The default distance of this class is 20, unlike the 33 in the file.
    CfgVelta cfg(dir.pathStd(), firmware(""));
    EXPECT_EQ(cfg.load(path), IniFile::kOk);
    EXPECT_EQ(cfg.values().gain, 9);
    // Asking for the default does more than return it: the record's gain changes from 9 to 1 as
    // well, as the next line shows.
    EXPECT_EQ(cfg.getInt(CalibKey::gain, true), 1);
    EXPECT_EQ(cfg.values().gain, 1);
    // With false the value comes from the loaded file, and asking for the default afterwards still
    // gives 20.
    EXPECT_EQ(cfg.getInt(CalibKey::distance, false), 33);
    EXPECT_EQ(cfg.getInt(CalibKey::distance, true), 20);
    EXPECT_EQ(cfg.defaultValue("distance"), 20);
    // A result of 0 does not mean that the default is 0: valid, whose default is 0.5, gives it,
    // and so do an unknown name and a plain IniCfg.
    EXPECT_EQ(cfg.defaultValue("valid"), 0);
    EXPECT_EQ(cfg.defaultValue("nokey"), 0);
    EXPECT_EQ(IniCfg().defaultValue("distance"), 0);
    // Setters only change the IniFile; save writes it to the loaded path.
    cfg.values().gain = 4;
    // Changing the record alone is not enough; set carries the value over to the IniFile, and only
    // save brings it to disk.
    cfg.set(CalibKey::gain);
    EXPECT_EQ(readText(path), "[ScanParam]\ngain=9\n[threshold]\ndistance=33\n");
    // An empty path stands for the path of the last load.
    EXPECT_EQ(cfg.save(""), IniFile::kOk);
    IniFile saved;
    ASSERT_EQ(saved.load(path), IniFile::kOk);
    // Starts at 0, so a failed read cannot pass for the expected 4.
    int gain = 0;
    saved.getIntValue("ScanParam", "gain", &gain);
    EXPECT_EQ(gain, 4);
}

TEST(CalibSettingsFile, keyTableHasEveryKeyOnceInFileOrder)
{
    const auto& table = calibKeyTable();
    ASSERT_EQ(table.size(), 61u);
    std::vector<std::string> sections;
    std::map<std::string, int> names;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The enum value is the position in the table, so a new key has to go in at the same place
        // in both.
        EXPECT_EQ(static_cast<std::size_t>(table[i].key), i);
        ++names[table[i].name];
        // A section is noted whenever it changes. One whose keys were split over two places would
        // appear twice and break the comparison below.
        if (sections.empty() || sections.back() != table[i].section) {
            sections.push_back(table[i].section);
        }
    }
    // As many distinct names as rows, so no name occurs twice, not even in different sections.
    EXPECT_EQ(names.size(), 61u);
    EXPECT_EQ(sections, (std::vector<std::string>{"Main", "Path", "PixelSize", "ScanParam", "threshold", "Proecess",
                                                  "Precision", "CrudeCheck", "Test", "CameraParam", "Laser"}));
    // Every key has a field of its type.
    CalibFileValues values;
    for (const CalibKeyInfo& key : table) {
        // Each accessor returns a field only for keys of its own type, so a key with the wrong
        // type in the table, or without a field, is caught here.
        const bool typed = (key.type == CalibValueType::Int && calibIntField(values, key.key) != nullptr)
                           || (key.type == CalibValueType::Double && calibDoubleField(values, key.key) != nullptr)
                           || (key.type == CalibValueType::Bool && calibBoolField(values, key.key) != nullptr)
                           || (key.type == CalibValueType::String && calibStringField(values, key.key) != nullptr);
        EXPECT_TRUE(typed) << key.name;
    }
}

} // namespace settingsfiletest
