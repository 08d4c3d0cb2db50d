// INI file: the exact bytes of load and save, the error codes and texts, the
// typed getters and setters.

#include "IniFile.h"

#include "TestSupport.h"
#include "UtilFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace inifiletest {

using nl::IniFile;

// A file that cannot be opened gives an empty string, the same as an empty file, so a comparison
// with "" does not prove that the file exists.
std::string readText(const std::string& path)
{
    // Binary mode keeps CR and LF as they are on disk, which the byte comparisons need.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file but creates no parent folder, and it reports no error. The stream closes
// on return, so the bytes can be read back at once.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Loads text from a file; the code of the load.
int loadText(IniFile& ini, const nltest::TempDir& dir, const std::string& text)
{
    // The name is the same on each call, so a second load in the same folder replaces the first
    // input. The model also remembers this path as its target for save.
    const std::string path = dir.fileStd("in.ini");
    writeText(path, text);
    return ini.load(path);
}

// One input and the text expected after a load and a save. The two differ where loading trims or
// drops something, or where saving writes a fixed form.
struct RoundTrip
{
    const char* what;
    const char* input;
    const char* saved;
};

// Each input is loaded, saved and compared, then the saved file goes through a second load. The
// saved form must therefore be stable: writing it again changes nothing.
TEST(IniFile, loadThenSaveGivesTheseBytes)
{
    // Example: "  key  =  value   #  note here " is cut at the # and again at the first =, and the
    // pieces are trimmed. Saving joins them as "key=value #note here", with one blank before the
    // delimiter and none after it.
    const RoundTrip cases[] = {
        {"no header: unnamed section, no header line", "a=1\nb = 2\n", "a=1\nb=2\n"},
        {"blanks around = and a right comment", "  key  =  value   #  note here \n", "key=value #note here\n"},
        {"the value keeps a second =", "k=a=b\n", "k=a=b\n"},
        {"# ends the value and starts the right comment", "k=a#b\n", "k=a #b\n"},
        {"header right comment", "[S] # rc\nx=1\n", "[S] #rc\nx=1\n"},
        {"text between ] and the delimiter is dropped", "[S] junk # r\nx=1\n", "[S] #r\nx=1\n"},
        {"blank and comment lines stay before their line", "# top\n\n[S]\n# c1\n\n#c2\nx=1\n",
         "# top\n\n[S]\n# c1\n\n#c2\nx=1\n"},
        {"CR LF and tabs are trimmed", "[S]\r\n\tx = 1 \r\n", "[S]\nx=1\n"},
        {"a line of white space is blank", " \t \r\n[S]\n", "\n[S]\n"},
        {"last line without line feed", "[S]\nx=1", "[S]\nx=1\n"},
        {"closing comment lines are kept", "[S]\nx=1\n# end\n\n#tail", "[S]\nx=1\n# end\n\n#tail\n"},
        {"only comments", "# a\n# b\n", "# a\n# b\n"},
        {"duplicate keys are kept in order", "[S]\nk=1\nk=2\n", "[S]\nk=1\nk=2\n"},
        {"names differing in case are two sections", "[a]\nx=1\n[A]\nx=2\n", "[a]\nx=1\n[A]\nx=2\n"},
        {"empty value", "[S]\nx=\n", "[S]\nx=\n"},
        {"bytes above 0x7f are no white space", "[S]\nname=\xe4\xb8\xad\xa0\n", "[S]\nname=\xe4\xb8\xad\xa0\n"},
        {"empty file", "", ""},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder and a new model for each case keep sections and files of the case before
        // out of this one.
        nltest::TempDir dir;
        IniFile ini;
        // A failed ASSERT leaves the whole test, so the cases after it do not run; the trace names
        // the case that stopped it.
        ASSERT_EQ(loadText(ini, dir, c.input), IniFile::kOk);
        const std::string out = dir.fileStd("out.ini");
        ASSERT_EQ(ini.saveAs(out), IniFile::kOk);
        EXPECT_EQ(readText(out), c.saved);
        // What was saved loads to the same model and saves the same bytes.
        IniFile again;
        ASSERT_EQ(again.load(out), IniFile::kOk);
        EXPECT_EQ(again.text(), c.saved);
        EXPECT_EQ(again.getSectionCount(), ini.getSectionCount());
    }
}

// One input holds every kind of part: an unnamed section, a header with both comments, a key with
// both comments and a second entry of the same key.
TEST(IniFile, loadedModelHoldsKeysValuesAndComments)
{
    nltest::TempDir dir;
    IniFile ini;
    // "[ S ]" is stored as "S". In "k = v = w # r" the first = ends the key and the # ends the
    // value, which leaves "v = w" and the right comment "r".
    ASSERT_EQ(loadText(ini, dir, "top=0\n# before S\n[ S ] #sect\n# c\nk = v = w # r\nk=2\n"), IniFile::kOk);

    std::vector<std::string> names;
    names.push_back("kept");
    // getSections appends to the list, and its result is the new length: one entry that was there
    // plus two sections gives 3.
    EXPECT_EQ(ini.getSections(&names), 3);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "", "S"}));

    std::string value;
    std::string comment;
    EXPECT_EQ(ini.getValue("", "top", &value), IniFile::kOk);
    EXPECT_EQ(value, "0");
    // With a duplicate key the first entry answers. The comment above a line keeps its delimiter
    // and line feed, "# c\n", while a right comment is returned without either.
    EXPECT_EQ(ini.getValue("S", "k", &value, &comment), IniFile::kOk);
    EXPECT_EQ(value, "v = w");
    EXPECT_EQ(comment, "# c\n");
    // An empty key addresses the section header itself, here and in the setters for comments.
    EXPECT_EQ(ini.getComment("S", "", &comment), IniFile::kOk);
    EXPECT_EQ(comment, "# before S\n");
    EXPECT_EQ(ini.getRightComment("S", "", &comment), IniFile::kOk);
    EXPECT_EQ(comment, "sect");
    EXPECT_EQ(ini.getRightComment("S", "k", &comment), IniFile::kOk);
    EXPECT_EQ(comment, "r");

    std::vector<std::string> values{"old"};
    std::vector<std::string> comments;
    // Unlike getSections, getValues replaces the content of the list: "old" is gone. Both lists
    // have one entry for each match, so a key without a comment gives an empty string.
    EXPECT_EQ(ini.getValues("S", "k", &values, &comments), IniFile::kOk);
    EXPECT_EQ(values, (std::vector<std::string>{"v = w", "2"}));
    EXPECT_EQ(comments, (std::vector<std::string>{"# c\n", ""}));
    // The list is emptied even when the key is missing, so no values of an earlier call remain.
    EXPECT_EQ(ini.getValues("S", "none", &values), IniFile::kKeyNotFound);
    EXPECT_TRUE(values.empty());
}

// An input with one bad line, and what the load must leave behind: the code, the message and the
// part of the model read up to that line.
struct LoadError
{
    const char* input;
    int code;
    const char* message;
    // The sections (and their parameter counts) read before the failing line.
    std::vector<std::pair<std::string, std::size_t>> kept;
};

// A load that fails midway keeps what it has read, so a caller that ignores the code works on a
// partial model.
TEST(IniFile, malformedLinesStopTheLoadWithTheirCode)
{
    // The unnamed section is there even if the file opens with a header, hence {"", 0}. That is
    // why "[  ]" gives 4 and not 3: its name becomes empty by trimming and then collides with the
    // unnamed section.
    const LoadError cases[] = {
        {"a=1\n[S\nb=2\n", 2, "no matched ] found", {{"", 1}}},
        {"[]\n", 3, "section name is empty", {{"", 0}}},
        {"[  ]\n", 4, "section already exist", {{"", 0}}},
        {"[S]\nx=1\n[T]\n[S]\ny=2\n", 4, "section Salready exist", {{"", 0}, {"S", 1}, {"T", 0}}},
        {"[S]\nx=1\nnovalue here\ny=2\n", 5, "parse line failed:novalue here", {{"", 0}, {"S", 1}}},
        {"[S]\n; a note\n", 5, "parse line failed:; a note", {{"", 0}, {"S", 0}}},
        {"[S]\nnovalue # with comment\n", 5, "parse line failed:novalue", {{"", 0}, {"S", 0}}},
    };
    for (const LoadError& c : cases) {
        SCOPED_TRACE(c.input);
        nltest::TempDir dir;
        IniFile ini;
        // EXPECT and not ASSERT, so that a wrong code still shows the message and the kept
        // sections beside it.
        EXPECT_EQ(loadText(ini, dir, c.input), c.code);
        EXPECT_EQ(ini.getErrorMessage(), c.message);
        std::vector<std::pair<std::string, std::size_t>> kept;
        for (const auto& section : ini.sections()) {
            kept.emplace_back(section->name, section->params.size());
        }
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(IniFile, missingFileGivesSixAndNoSection)
{
    nltest::TempDir dir;
    IniFile ini;
    const std::string path = dir.fileStd("none.ini");
    EXPECT_EQ(ini.load(path), IniFile::kOpenFailed);
    // The message is joined without a blank between "open" and the path.
    EXPECT_EQ(ini.getErrorMessage(), "open" + path + " file failed");
    EXPECT_EQ(ini.getSectionCount(), 0);
    // The path is remembered although the open failed; the save further down depends on it.
    EXPECT_EQ(ini.getFilePath(), path);

    int number = 3;
    // The missing section makes the getter write the default 11 over the 3.
    ini.getIntValueOrDefault("S", "n", &number, 11);
    EXPECT_EQ(number, 11);
    // Setters create the sections in the order of their first use; save
    // creates the file at the remembered path.
    ini.setIntValue("B", "n", 1);
    ini.setIntValue("A", "n", 2);
    // B exists by now, so m joins it in first place and no second B is made behind A.
    ini.setIntValue("B", "m", 3);
    EXPECT_EQ(ini.save(), IniFile::kOk);
    EXPECT_EQ(readText(path), "[B]\nn=1\nm=3\n[A]\nn=2\n");
}

TEST(IniFile, lookupFailuresGiveEightAndNine)
{
    nltest::TempDir dir;
    IniFile ini;
    ASSERT_EQ(loadText(ini, dir, "[S]\nk=1\n"), IniFile::kOk);
    std::string value = "unchanged";
    // Section and key names are compared with their case: "s" does not find "S", and "K" does not
    // find "k".
    EXPECT_EQ(ini.getValue("s", "k", &value), IniFile::kSectionNotFound);
    EXPECT_EQ(ini.getErrorMessage(), "not find the section s");
    EXPECT_EQ(ini.getValue("S", "K", &value), IniFile::kKeyNotFound);
    EXPECT_EQ(ini.getErrorMessage(), "not find the key K");
    // Both failed lookups left the output string alone, in contrast to getIntValue below.
    EXPECT_EQ(value, "unchanged");
    EXPECT_EQ(ini.setComment("X", "k", "c"), IniFile::kSectionNotFound);
    // The comment setters spell this message with a capital N, unlike getValue. The texts are
    // compared exactly.
    EXPECT_EQ(ini.getErrorMessage(), "Not find the section X");
    EXPECT_EQ(ini.setRightComment("S", "none", "c"), IniFile::kKeyNotFound);
    EXPECT_EQ(ini.getErrorMessage(), "not find the key none");
    // A success leaves the last error in place.
    EXPECT_EQ(ini.getValue("S", "k", &value), IniFile::kOk);
    EXPECT_EQ(ini.getErrorMessage(), "not find the key none");

    int number = 5;
    // Without a default, a missing key sets the number to 0, so the caller must look at the code
    // to tell this from a stored 0.
    EXPECT_EQ(ini.getIntValue("S", "none", &number), IniFile::kKeyNotFound);
    EXPECT_EQ(number, 0);
    EXPECT_FALSE(ini.hasKey("T", "k"));
    EXPECT_TRUE(ini.hasKey("S", "k"));
}

struct Conversion
{
    const char* text;
    int asInt;
    double asDouble;
};

// Conversion reads the longest number at the start of the text and ignores the rest; no number at
// all gives 0 and still counts as success.
TEST(IniFile, numbersReadAsTheCLibraryReadsThem)
{
    // "1e3" is 1 as an integer, because reading stops at the e, and 1000 as a double. The blank in
    // " 42abc" is already trimmed by the load.
    const Conversion cases[] = {
        {"42", 42, 42.0},   {" 42abc", 42, 42.0}, {"-7", -7, -7.0},  {"abc", 0, 0.0},
        {"", 0, 0.0},       {"0.2", 0, 0.2},      {"1e3", 1, 1000.0}, {"+3.5x", 3, 3.5},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.text);
        nltest::TempDir dir;
        IniFile ini;
        ASSERT_EQ(loadText(ini, dir, std::string("[S]\nv=") + c.text + "\n"), IniFile::kOk);
        // 99 occurs neither among the expected results nor as the default 123, so an output left
        // unwritten and a default taken by mistake both show up.
        int number = 99;
        double real = 99.0;
        float single = 99.0f;
        // The value exists, so the default is not taken (an empty value gives 0).
        ini.getIntValueOrDefault("S", "v", &number, 123);
        ini.getDoubleValueOrDefault("S", "v", &real, 123.0);
        EXPECT_EQ(ini.getFloatValue("S", "v", &single), IniFile::kOk);
        EXPECT_EQ(number, c.asInt);
        EXPECT_DOUBLE_EQ(real, c.asDouble);
        EXPECT_FLOAT_EQ(single, static_cast<float>(c.asDouble));
    }
}

// The words are compared whole: "true1" and "2" match nothing.
TEST(IniFile, boolAcceptsFourWordsInAnyCase)
{
    struct Case
    {
        const char* text;
        int expected; // 1 true, 0 false, -1 output unchanged
    };
    const Case cases[] = {{"true", 1}, {"TRUE", 1}, {"True", 1}, {"1", 1},  {"false", 0}, {"FaLsE", 0},
                          {"0", 0},    {"yes", -1}, {"", -1},    {"2", -1}, {"true1", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        nltest::TempDir dir;
        IniFile ini;
        ASSERT_EQ(loadText(ini, dir, std::string("[S]\nb=") + c.text + "\n"), IniFile::kOk);
        // Each text runs from both start values, with the opposite as the default. For "yes" with
        // before false the default is true, and the value must stay false: an unknown word neither
        // converts nor takes the default.
        for (const bool before : {false, true}) {
            bool value = before;
            ini.getBoolValueOrDefault("S", "b", &value, !before);
            EXPECT_EQ(value, c.expected < 0 ? before : c.expected == 1);
        }
    }
    // Here the section is missing, and this is the case in which the default is taken.
    IniFile empty;
    bool value = false;
    empty.getBoolValueOrDefault("S", "b", &value, true);
    EXPECT_TRUE(value);
    EXPECT_EQ(empty.getBoolValue("S", "b", &value), IniFile::kSectionNotFound);
}

TEST(IniFile, settersWriteTheirTextForms)
{
    IniFile ini;
    ini.setIntValue("N", "int", -12);
    ini.setDoubleValue("N", "ten", 10.0);
    ini.setDoubleValue("N", "fifth", 0.2);
    // Six decimals are written, so 1e-7 is stored as 0.000000 and its value is lost.
    ini.setDoubleValue("N", "small", 1e-7);
    ini.setDoubleValue("N", "big", 1e300);
    ini.setBoolValue("N", "on", true);
    ini.setBoolValue("N", "off", false);
    // The setter does not trim. The blanks are in the saved text, but a later load would drop
    // them.
    ini.setStringValue("N", "text", " as is ");
    std::string big;
    ASSERT_EQ(ini.getValue("N", "big", &big), IniFile::kOk);
    EXPECT_EQ(big.size(), 63u); // "%f" of 1e300 cut to the 64-byte buffer
    // Setting an existing key keeps its position, so big stays between small and on in the text
    // below.
    ini.setStringValue("N", "big", "cut");
    EXPECT_EQ(ini.text(), "[N]\nint=-12\nten=10.000000\nfifth=0.200000\nsmall=0.000000\nbig=cut\non=true\n"
                          "off=false\ntext= as is \n");
}

// The steps build on each other; both text comparisons depend on all the setters and deletes
// before them.
TEST(IniFile, setValueKeepsPlaceAndRightCommentAndReplacesComment)
{
    nltest::TempDir dir;
    IniFile ini;
    ASSERT_EQ(loadText(ini, dir, "# head\n[S]\n# about a\na=1 # unit\nb=2\n"), IniFile::kOk);
    EXPECT_EQ(ini.setIntValue("S", "a", 5), IniFile::kOk);      // comment cleared
    // The bare "why" is written as the line "#why": delimiter and line feed are added to a comment
    // that lacks them.
    EXPECT_EQ(ini.setValue("S", "b", "3", "why"), IniFile::kOk); // comment replaced
    EXPECT_EQ(ini.setValue("S", "c", "4", "new"), IniFile::kOk); // appended with its comment
    EXPECT_EQ(ini.setIntValue("T", "d", 6), IniFile::kOk);      // new section last
    EXPECT_EQ(ini.setIntValue("", "top", 7), IniFile::kOk);     // unnamed exists: reused
    EXPECT_EQ(ini.text(), "top=7\n# head\n[S]\na=5 #unit\n#why\nb=3\n#new\nc=4\n[T]\nd=6\n");

    // This text already has its delimiter and line feed, and neither is added a second time. It
    // replaces "# head" above the section.
    EXPECT_EQ(ini.setComment("S", "", "# section\n"), IniFile::kOk);
    EXPECT_EQ(ini.setRightComment("T", "d", "r"), IniFile::kOk);
    // The comment above b goes with the key, while the deletes of missing names below change
    // nothing.
    ini.deleteKey("S", "b");
    ini.deleteKey("S", "missing");
    ini.deleteSection("missing");
    EXPECT_EQ(ini.text(), "top=7\n# section\n[S]\na=5 #unit\n#new\nc=4\n[T]\nd=6 #r\n");
    ini.deleteSection("");
    EXPECT_FALSE(ini.hasSection(""));
    // An unnamed section created by a setter goes first.
    EXPECT_EQ(ini.setIntValue("", "again", 1), IniFile::kOk);
    std::vector<std::string> names;
    ini.getSections(&names);
    EXPECT_EQ(names, (std::vector<std::string>{"", "S", "T"}));
}

// Comment lines after the last entry belong to the end of the file and not to the section they
// follow.
TEST(IniFile, closingCommentStaysAfterAddedKeys)
{
    nltest::TempDir dir;
    IniFile ini;
    ASSERT_EQ(loadText(ini, dir, "[S]\na=1\n\n# last words\n"), IniFile::kOk);
    ini.setIntValue("S", "b", 2);
    ini.setIntValue("T", "c", 3);
    // The blank line and the comment come after the new key b and also after the new section T.
    EXPECT_EQ(ini.text(), "[S]\na=1\nb=2\n[T]\nc=3\n\n# last words\n");
    // Releasing clears the remembered path as well as the sections and the closing comment.
    ini.release();
    EXPECT_EQ(ini.text(), "");
    EXPECT_EQ(ini.getFilePath(), "");
}

TEST(IniFile, otherCommentDelimiter)
{
    nltest::TempDir dir;
    IniFile ini;
    // The delimiter has to be set before the load, which splits the lines by it. Saving uses the
    // same one.
    ini.setCommentDelimiter(";");
    ASSERT_EQ(loadText(ini, dir, "; c\n[S] ;r\nk=v # not a comment ; yes\n"), IniFile::kOk);
    std::string value;
    ini.getValue("S", "k", &value);
    // With ; as delimiter the # is plain text, so the value runs up to the ; and is then trimmed.
    EXPECT_EQ(value, "v # not a comment");
    EXPECT_EQ(ini.text(), "; c\n[S] ;r\nk=v # not a comment ;yes\n");
}

TEST(IniFile, saveReportsAFailedWriteAndKeepsTheOldFile)
{
    nltest::TempDir dir;
    IniFile ini;
    ini.setIntValue("S", "a", 1);

    // Saving does not create missing parent folders.
    const std::string missingFolder = dir.fileStd("no/such/folder.ini");
    EXPECT_EQ(ini.saveAs(missingFolder), IniFile::kWriteFailed);
    EXPECT_EQ(ini.getErrorMessage(), "write" + missingFolder + " file failed");
    EXPECT_FALSE(util::fileExists(missingFolder));

    // A folder in the way of the file: nothing replaced, no temporary left.
    const std::string blocked = dir.fileStd("blocked.ini");
    ASSERT_EQ(::mkdir(blocked.c_str(), 0700), 0);
    // The file inside shows afterwards that the failed save left the content of the folder alone.
    writeText(blocked + "/inside", "x");
    EXPECT_EQ(ini.saveAs(blocked), IniFile::kWriteFailed);
    EXPECT_EQ(readText(blocked + "/inside"), "x");
    EXPECT_FALSE(util::fileExists(blocked + ".tmp"));

    // save without a loaded path fails too.
    IniFile fresh;
    EXPECT_EQ(fresh.save(), IniFile::kWriteFailed);

    // An existing file is replaced whole.
    const std::string path = dir.fileStd("old.ini");
    // The old text is longer than the new one, so an overwrite in place without truncation would
    // leave its tail behind.
    writeText(path, "[Old]\nlong=line that is longer than the new content\n");
    EXPECT_EQ(ini.saveAs(path), IniFile::kOk);
    EXPECT_EQ(readText(path), "[S]\na=1\n");
    EXPECT_FALSE(util::fileExists(path + ".tmp"));
}

TEST(IniFile, printShowsEveryPart)
{
    nltest::TempDir dir;
    IniFile ini;
    const std::string path = dir.fileStd("in.ini");
    writeText(path, "t=0\n# c\n[S] #r\nk=v #rc\n");
    ASSERT_EQ(ini.load(path), IniFile::kOk);
    // Comment blocks are printed even when empty, right comments only where one is set: t has no
    // rcomment block. After the section's right comment there is no line feed, so "r" and the next
    // "    comment :[" share a line.
    EXPECT_EQ(ini.printText(), "############ print start ############\n"
                               "filePath:[" + path + "]\n"
                               "commentDelimiter:[#]\n"
                               "comment :[\n]\n"
                               "section :\n[]\n"
                               "    comment :[\n]\n"
                               "    parm    :t=0\n"
                               "comment :[\n# c\n]\n"
                               "section :\n[S]\n"
                               "rightComment:\nr"
                               "    comment :[\n]\n"
                               "    parm    :k=v\n"
                               "    rcomment:[\nrc]\n"
                               "############ print end ############\n");
}

} // namespace inifiletest
