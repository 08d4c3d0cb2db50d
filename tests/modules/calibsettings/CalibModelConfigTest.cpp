// Scanner models: camType and colour flag of a serial, refused serials, the
// settings file's name, the work directory tree and the algorithm files.

#include "CalibConfig.h"
#include "CalibMarkConfig.h"
#include "CalibModelConfig.h"
#include "UtilNumber.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace modelconfigtest {

using namespace nl;
namespace fs = std::filesystem;

// Binary mode keeps line endings as they are on disk. A missing file reads as an empty string, so
// a comparison with expected content fails instead of throwing.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the parent folders first, because ofstream makes none. The stream closes on return, so
// the file is complete before the code under test opens it.
void writeText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Builds 13 fixed characters, the three-character model code, the 17th character, four more and
// the suffix. For example "2M1", '1' and "/Far" give NS202601000012M110042/Far.
std::string serialOf(const std::string& code, char seventeenth = '1', const std::string& suffix = "")
{
    return "NS20260100001" + code + seventeenth + "0042" + suffix;
}

// Pairs the version with the comparison the model classes use to decide on high resolution; the
// version text alone decides nothing.
CalibModelInfo firmware(const std::string& version)
{
    return CalibModelInfo{version, util::compareFirmwareVersion};
}

// One serial, given by its parts, and the four results expected from it: camType, colour flag,
// device code and model class.
struct SerialCase
{
    const char* code;
    // A '0' here clears the colour flag only for types 2 and 16 in the table below. For those
    // types another character, even '2', sets it.
    char seventeenth;
    const char* suffix;
    int camType;
    bool hasRGB;
    const char* deviceCode;
    const char* modelClass;
};

TEST(CalibModelConfig, camTypeColourFlagAndClassOfEveryModelCode)
{
    // Several codes can share a type, as 0A4 and 0A5 share 1, and then share the device code too.
    // The suffix counts as well: 2M3 with /Far is type 11, without it 17. Type 17 is the result
    // for a code that is not known, including the lower-case 0a8; it has an empty device code and
    // falls back to CustomCfg.
    const SerialCase cases[] = {
        {"0A3", '0', "", 0, true, "0A3", "CustomCfg"},
        {"0A4", '1', "", 1, true, "0A5", "CfgKev2"},
        {"0A5", '1', "", 1, true, "0A5", "CfgKev2"},
        {"0A6", '0', "", 2, false, "0A6", "CfgTosk"},
        {"0A6", '1', "", 2, true, "0A6", "CfgTosk"},
        {"0A7", '1', "", 4, true, "0A7", "CfgVelta"},
        {"0A8", '0', "", 5, true, "0A8", "CfgKev3"},
        {"0K0", '1', "", 6, true, "0K0", "CustomCfg"},
        {"0A9", '1', "", 7, true, "0A9", "CfgCorbalt"},
        {"0AA", '1', "", 8, true, "0AA", "CfgVeltaMax"},
        {"1AA", '1', "", 8, true, "0AA", "CfgVeltaMax"},
        {"0AB", '1', "", 9, true, "0AB", "Cfgtosk2"},
        {"1AB", '1', "", 9, true, "0AB", "Cfgtosk2"},
        {"0M1", '1', "/Near", 10, true, "0M1N", "CfgQuendaN"},
        {"1M1", '1', "/Near", 10, true, "0M1N", "CfgQuendaN"},
        {"1M2", '1', "/Near", 10, true, "0M1N", "CfgQuendaN"},
        {"2M1", '1', "/Far", 11, true, "0M1F", "CfgQuendaF"},
        {"2M2", '1', "/Far", 11, true, "0M1F", "CfgQuendaF"},
        {"2M3", '0', "/Far", 11, true, "0M1F", "CfgQuendaF"},
        {"2M3", '1', "", 17, true, "", "CustomCfg"},
        {"2A8", '1', "", 12, true, "2A8", "CfgKev3_2A8"},
        {"1H4", '1', "", 13, true, "1H4", "CfgBolterwyn2Pro"},
        {"2A5", '1', "", 14, true, "2A5", "CfgGlimtPlus"},
        {"3A8", '1', "", 15, true, "3A8", "CfgKev3_Plus"},
        {"0L1", '1', "", 16, true, "0L1", "CfgTovan"},
        {"0L1", '0', "", 16, false, "0L1", "CfgTovan"},
        {"3L1", '0', "", 16, false, "0L1", "CfgTovan"},
        {"3L1", '2', "", 16, true, "0L1", "CfgTovan"},
        {"9Z9", '0', "", 17, true, "", "CustomCfg"},
        {"0a8", '1', "", 17, true, "", "CustomCfg"},
    };
    for (const SerialCase& c : cases) {
        const std::string serial = serialOf(c.code, c.seventeenth, c.suffix);
        SCOPED_TRACE(serial);
        // Running with both starting values shows that an accepted serial sets the flag itself in
        // either direction and does not merely leave the caller's value.
        for (const bool before : {false, true}) {
            bool hasRGB = before;
            const int camType = camTypeFromSerial(serial, hasRGB);
            EXPECT_EQ(camType, c.camType);
            EXPECT_EQ(hasRGB, c.hasRGB);
            EXPECT_EQ(calibDeviceCode(camType), c.deviceCode);
            EXPECT_STREQ(calibModelClassName(calibModelClassOf(camType)), c.modelClass);
        }
    }
    // Type 3 is not reachable through a model code in the table above, only through the listed
    // units, so its device code is checked directly. Values outside the known types give an empty
    // code.
    EXPECT_EQ(calibDeviceCode(3), "0A6C");
    EXPECT_EQ(calibDeviceCode(-1), "");
    EXPECT_EQ(calibDeviceCode(17), "");
}

TEST(CalibModelConfig, listedUnitsAreTypeThree)
{
    std::vector<std::string> listed;
    customMarkSerials(listed);
    // An empty list would let the loop pass without checking a single unit.
    ASSERT_FALSE(listed.empty());
    for (const std::string& serial : listed) {
        SCOPED_TRACE(serial);
        bool hasRGB = false;
        // The list takes precedence over the model code: one more character on the same serial
        // takes it off the list and yields type 2.
        EXPECT_EQ(camTypeFromSerial(serial, hasRGB), 3);
        // Index 16 is the 17th character, which carries the colour flag for these units too.
        EXPECT_EQ(hasRGB, serial[16] != '0');
        // The same unit with one more character is not listed.
        EXPECT_EQ(camTypeFromSerial(serial + "0", hasRGB), 2);
    }
}

TEST(CalibModelConfig, malformedSerialsAreRefusedAndLogged)
{
    // 32 characters is the longest serial accepted, not counting the suffix: with /Far or /Near
    // the whole string may reach 36.
    const std::string longest(32, 'A');
    // In the entry with the letter outside ASCII, the digit 0 is written as \x30 because a hex
    // escape takes in every hex digit that follows; a plain 0 after \xa9 would become part of that
    // escape.
    const char* const refused[] = {
        "",
        "NS20260100001",                      // too short
        "NS20260100001A0L",                   // 16 characters
        "NS20260100001/0L1",                  // a separator inside
        "../../../../0L110042",               // climbs out of the work folder
        "NS20260100001..010042",
        "NS20260100001 0L110042",
        "NS20260100001\n0L110042",
        "NS20260100001\xc3\xa9\x30L11004",       // a letter outside ASCII
        "NS202601000010M110042/near",         // suffixes are case-sensitive
        "NS202601000010M110042/Near/Far",
        "NS202601000010M110042/Near/",
        "/Near",
        "NS20260100001A0L1100420000000000000", // more than 32 characters
    };
    for (const char* serial : refused) {
        SCOPED_TRACE(serial);
        // Cleared for each serial, so that a message left by the previous one cannot satisfy the
        // check below.
        nltest::LogCapture::instance().clear();
        for (const bool before : {false, true}) {
            bool hasRGB = before;
            EXPECT_EQ(camTypeFromSerial(serial, hasRGB), kCamTypeUnsupported);
            // A refusal leaves the caller's flag untouched, unlike an accepted serial, which sets
            // it.
            EXPECT_EQ(hasRGB, before);
        }
        EXPECT_FALSE(isValidCalibSerial(serial));
        EXPECT_TRUE(nltest::LogCapture::instance().contains("serial refused"));
        EXPECT_FALSE(nltest::LogCapture::instance().contains("\n0L1")); // shown without its line break
    }
    const std::string accepted[] = {longest, longest + "/Far", longest + "/Near", serialOf("0L1")};
    for (const std::string& serial : accepted) {
        EXPECT_TRUE(isValidCalibSerial(serial)) << serial;
    }
}

// A model with its serial and firmware, and the settings file name that init must arrive at.
struct IniName
{
    int camType;
    std::string serial;
    const char* firmware;
    // Also the source of the expected resolution: the test looks for "highReso" in it.
    const char* fileName;
};

TEST(CalibModelConfig, settingsFileNameByModelAndFirmware)
{
    std::vector<std::string> listed;
    customMarkSerials(listed);
    const IniName cases[] = {
        {1, serialOf("0A5"), "v1.0.0.0", "NaloCalibration_0A5.ini"},
        {1, serialOf("0A4"), "v1.0.0.0", "NaloCalibration_0A5.ini"},
        {3, listed.front(), "v1.0.0.0", "NaloCalibration_0A6C.ini"},
        {11, serialOf("2M1", '1', "/Far"), "v2.5.25.0", "NaloCalibration_highReso_2M1F.ini"},
        {11, serialOf("2M1", '1', "/Far"), "v2.5.24.9", "NaloCalibration_2M1F.ini"},
        {10, serialOf("1M2", '1', "/Near"), "v2.6.0.0", "NaloCalibration_highReso_1M2N.ini"},
        {10, serialOf("0M1", '1', "/Near"), "v2.4", "NaloCalibration_0M1N.ini"},
        {5, serialOf("0A8"), "v3.2.21.9", "NaloCalibration_0A8.ini"},
        {5, serialOf("0A8"), "v3.2.22.0", "NaloCalibration_highReso_0A8.ini"},
        {5, serialOf("0A8"), "v3.3.0.0", "NaloCalibration_highReso_0A8.ini"},
        {5, serialOf("0A8"), "v3.2.23", "NaloCalibration_0A8.ini"},
        {16, serialOf("3L1"), "", "NaloCalibration_highReso_0L1.ini"},
        {16, serialOf("0L1"), "v0.1.0.0", "NaloCalibration_highReso_0L1.ini"},
        {14, serialOf("2A5"), "v9.0.0.0", "NaloCalibration_2A5.ini"},
    };
    for (const IniName& c : cases) {
        SCOPED_TRACE(c.serial + " " + c.firmware);
        // A fresh folder for each case, since a settings file left by an earlier case would be
        // read instead of created.
        nltest::TempDir dir;
        const std::string calibDir = dir.fileStd("a/b");
        CalibConfig config;
        ASSERT_TRUE(config.init(c.camType, calibDir, c.serial, firmware(c.firmware)));
        EXPECT_EQ(config.configPath(), calibDir + "/" + c.fileName);
        EXPECT_TRUE(fs::is_regular_file(config.configPath()));
        EXPECT_EQ(config.isHighResolution(), std::string(c.fileName).find("highReso") != std::string::npos);
    }
}

TEST(CalibModelConfig, initRefusesBadSerialAndUnknownType)
{
    nltest::TempDir dir;
    const std::string calibDir = dir.fileStd("calibration");
    CalibConfig config;
    // A valid type with a bad serial, then a valid serial with type 17. Both must fail before
    // anything is created, which is why the folder must not exist and configPath stays empty.
    EXPECT_FALSE(config.init(16, calibDir, "../0L1/../../x0L110042", firmware("")));
    EXPECT_FALSE(config.init(17, calibDir, serialOf("0L1"), firmware("")));
    EXPECT_FALSE(fs::exists(calibDir));
    EXPECT_EQ(config.configPath(), "");
}

// Every folder below root, relative to it.
std::set<std::string> treeBelow(const std::string& root)
{
    std::set<std::string> dirs;
    // recursive_directory_iterator throws on a missing root, so that case is answered with an
    // empty set.
    if (!fs::exists(root)) {
        return dirs;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory()) {
            // Relative names with forward slashes match the literals in the tests. Plain files are
            // left out, so copied algorithm files do not disturb the comparison.
            dirs.insert(fs::relative(entry.path(), root).generic_string());
        }
    }
    return dirs;
}

// The eight folders a single device gets. The laser and tracker tests add their extra folders to
// this set.
std::set<std::string> cameraTree(const std::string& name)
{
    return {name,
            name + "/camparam",
            name + "/currentparam",
            name + "/config",
            name + "/check",
            name + "/image",
            name + "/camparam/camparamLR",
            name + "/currentparam/camparamLR"};
}

// A program folder with the algorithm files of the given device codes.
void writeAlgorithmFiles(const std::string& appDir, const std::vector<std::string>& codes)
{
    // Each content names its variant and device code, so a test can tell from a copy which source
    // it came from, such as {"old":"0L1"} against {"new":"0L1"}.
    for (const std::string& code : codes) {
        writeText(appDir + "/config/calibration/" + code + "/calibration.json", "{\"old\":\"" + code + "\"}");
        writeText(appDir + "/config/calibration/" + code + "/algo.json", "{\"algo\":\"" + code + "\"}");
        writeText(appDir + "/config/calibration/" + code + "/newcalib/calibration.json", "{\"new\":\"" + code + "\"}");
        writeText(appDir + "/config/calibration/" + code + "/newcalib/algo.json", "{\"newalgo\":\"" + code + "\"}");
    }
    // Written whatever codes are passed; the tracker test expects it in the folder of the pair.
    writeText(appDir + "/config/calibration/0K0_handeye/calibration.json", "{\"pair\":1}");
}

TEST(CalibModelConfig, laserScannerWorkTree)
{
    nltest::TempDir dir;
    const std::string appDir = dir.fileStd("app");
    const std::string calibDir = dir.fileStd("calibration");
    writeAlgorithmFiles(appDir, {"0L1"});
    const std::string serial = serialOf("0L1");
    CalibConfig config;
    // init has to come first: it settles the work directory, calibDir/default here, below which
    // setupWorkDir builds the tree.
    ASSERT_TRUE(config.init(16, calibDir, serial, firmware("")));
    const std::string work = calibDir + "/default";
    ASSERT_TRUE(config.setupWorkDir(16, appDir, serial, false, ""));

    std::set<std::string> expected = cameraTree(serial);
    // Eight laser folders on top of the eight of cameraTree make the 16 that the layout check
    // below expects.
    for (const char* laser : {"", "/chkD0", "/chkD1", "/chkD2", "/imgD0", "/imgD1", "/imgD2", "/ret"}) {
        expected.insert(serial + "/laserPlane" + laser);
    }
    EXPECT_EQ(treeBelow(work), expected);
    // With a freshly set up folder the files come from the code's own folder, not from newcalib.
    EXPECT_EQ(readText(work + "/" + serial + "/config/calibration.json"), "{\"old\":\"0L1\"}");
    EXPECT_EQ(readText(work + "/" + serial + "/config/algo.json"), "{\"algo\":\"0L1\"}");

    // The order of the layout: scanner folders first, laser folders last.
    const std::vector<std::string> layout = CalibConfig::workDirLayout("W", 16, serial, false, "");
    // Must hold before the entries are indexed below.
    ASSERT_EQ(layout.size(), 16u);
    EXPECT_EQ(layout.front(), "W/" + serial);
    // Position 6 follows the device folder and its five direct subfolders.
    EXPECT_EQ(layout[6], "W/" + serial + "/camparam/camparamLR");
    EXPECT_EQ(layout.back(), "W/" + serial + "/laserPlane/ret");

    // The new algorithm's files replace them on request; an existing file is
    // replaced whole.
    EXPECT_TRUE(config.copyAlgorithmFiles(16, appDir, serial, true));
    EXPECT_EQ(readText(work + "/" + serial + "/config/calibration.json"), "{\"new\":\"0L1\"}");
    EXPECT_EQ(readText(work + "/" + serial + "/config/algo.json"), "{\"newalgo\":\"0L1\"}");
}

TEST(CalibModelConfig, scannerWithTrackerWorkTree)
{
    nltest::TempDir dir;
    const std::string appDir = dir.fileStd("app");
    const std::string calibDir = dir.fileStd("calibration");
    writeAlgorithmFiles(appDir, {"0A5", "0K0"});
    const std::string serial = serialOf("0A5");
    const std::string tracker = serialOf("0K0");
    CalibConfig config;
    ASSERT_TRUE(config.init(1, calibDir, serial, firmware("")));
    ASSERT_TRUE(config.setupWorkDir(1, appDir, serial, true, tracker));

    // The tracker's serial comes first in the name of the shared folder.
    const std::string pair = tracker + "_" + serial;
    std::set<std::string> expected = cameraTree(serial);
    const std::set<std::string> trackerTree = cameraTree(tracker);
    expected.insert(trackerTree.begin(), trackerTree.end());
    // Ten folders for the pair. Here camparamLR sits below trackerparam and scannerparam, not
    // directly below camparam or currentparam as it does for a single device.
    for (const char* sub : {"", "/camparam", "/currentparam", "/currentparam/trackerparam",
                            "/currentparam/scannerparam", "/config", "/check", "/image",
                            "/currentparam/trackerparam/camparamLR", "/currentparam/scannerparam/camparamLR"}) {
        expected.insert(pair + sub);
    }
    const std::string work = calibDir + "/default";
    EXPECT_EQ(treeBelow(work), expected);
    EXPECT_EQ(readText(work + "/" + serial + "/config/calibration.json"), "{\"old\":\"0A5\"}");
    EXPECT_EQ(readText(work + "/" + tracker + "/config/calibration.json"), "{\"old\":\"0K0\"}");
    // The tracker gets calibration.json only, although writeAlgorithmFiles provides an algo.json
    // for 0K0 as well.
    EXPECT_FALSE(fs::exists(work + "/" + tracker + "/config/algo.json"));
    // The pair's file comes from the 0K0_handeye folder, not from that of either device.
    EXPECT_EQ(readText(work + "/" + pair + "/config/calibration.json"), "{\"pair\":1}");
}

TEST(CalibModelConfig, missingProgramFilesStopTheCopies)
{
    nltest::TempDir dir;
    const std::string appDir = dir.fileStd("app");
    const std::string calibDir = dir.fileStd("calibration");
    // Only the first of the two files exists, and there is no newcalib folder.
    writeText(appDir + "/config/calibration/0A5/calibration.json", "{}");
    const std::string serial = serialOf("0A5");
    CalibConfig config;
    ASSERT_TRUE(config.init(1, calibDir, serial, firmware("")));
    EXPECT_FALSE(config.setupWorkDir(1, appDir, serial, false, ""));
    // The folders are there and the first file was copied.
    const std::string work = calibDir + "/default";
    // A failed copy does not undo earlier work: the folder tree is made before the copies and
    // stays, as does the file already copied.
    EXPECT_EQ(treeBelow(work), cameraTree(serial));
    EXPECT_TRUE(fs::exists(work + "/" + serial + "/config/calibration.json"));
    EXPECT_FALSE(fs::exists(work + "/" + serial + "/config/algo.json"));
    // Asking for the new algorithm's files does not fall back to the old calibration.json that is
    // there.
    EXPECT_FALSE(config.copyAlgorithmFiles(1, appDir, serial, true));
}

TEST(CalibModelConfig, refusedSerialsAndEmptyWorkDirCreateNothing)
{
    nltest::TempDir dir;
    const std::string appDir = dir.fileStd("app");
    const std::string calibDir = dir.fileStd("calibration");
    writeAlgorithmFiles(appDir, {"0A5", "0K0"});
    const std::string serial = serialOf("0A5");
    CalibConfig config;
    // A proper init first, so that the refusals below are due to the serials alone.
    ASSERT_TRUE(config.init(1, calibDir, serial, firmware("")));
    const std::string work = calibDir + "/default";

    nltest::LogCapture::instance().clear();
    EXPECT_FALSE(config.setupWorkDir(1, appDir, "../../escape0A510042", false, ""));
    // The scanner's serial is fine and only the tracker's is bad. Still no folder may appear, so
    // both have to be checked before the first one is created.
    EXPECT_FALSE(config.setupWorkDir(1, appDir, serial, true, "../" + serialOf("0K0")));
    EXPECT_FALSE(config.copyAlgorithmFiles(1, appDir, "..", false));
    // Not even the work directory itself may have been made.
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(fs::exists(calibDir + "/escape0A510042"));
    EXPECT_TRUE(nltest::LogCapture::instance().contains("refused"));

    // A settings file whose work directory is empty: no folder at the file
    // system's root.
    writeText(config.configPath(), "[Main]\ncoverCfg=20\n[Path]\nWorkDir=\n");
    CalibConfig empty;
    // coverCfg=20 in the file makes init keep its values, so the empty WorkDir is taken over
    // instead of the default.
    ASSERT_TRUE(empty.init(1, calibDir, serial, firmware("")));
    // Stops the test if the directory is not empty, as the checks below would then say nothing
    // about this case.
    ASSERT_EQ(empty.workDir(), "");
    EXPECT_FALSE(empty.setupWorkDir(1, appDir, serial, false, ""));
    // An empty work directory joined with "/" and the serial would name a folder at the root.
    EXPECT_FALSE(fs::exists("/" + serial));
}

} // namespace modelconfigtest
