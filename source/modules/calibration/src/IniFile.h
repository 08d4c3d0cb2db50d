#pragma once

// A text file of sections and parameters ("key=value" lines), read into
// memory, changed and written back with its comments and its order.
//
// Blank lines and comment lines (lines that begin with the comment delimiter,
// "#" unless changed) stay with the section header or parameter line that
// follows them; the comment that ends a header or parameter line is kept as
// its right comment. Blank and comment lines after the last header or
// parameter line are kept as the file's closing comment. All text is bytes,
// without transcoding; lines may end with LF or CR LF and are written with LF.
//
// Results are IniFile::Code values (0 success). Every failure stores its text
// in getErrorMessage(); nothing clears it.
//
// No locking: one thread at a time per object; objects share nothing.

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace nl {

struct IniFileParam
{
    std::string key;
    std::string value;
    // Blank lines (a line feed each) and comment lines (delimiter included,
    // line feed after each) that came before the line; from setValue the
    // delimiter and the given text, without line feed.
    std::string comment;
    // Text after the delimiter at the end of the line, trimmed, without the
    // delimiter.
    std::string rightComment;
};

struct IniFileSection
{
    std::string name; // empty for the unnamed first section
    std::string comment;
    std::string rightComment;
    std::vector<IniFileParam> params;
};

class IniFile
{
public:
    enum Code : int
    {
        kOk = 0,
        kNoClosingBracket = 2,   // "no matched ] found"
        kEmptySectionName = 3,   // "section name is empty"
        kSectionExists = 4,      // "section " + name + "already exist"
        kParseLineFailed = 5,    // "parse line failed:" + content
        kOpenFailed = 6,         // "open" + path + " file failed"
        kNoMemory = 7,           // "no enough memory!"
        kKeyNotFound = 8,        // "not find the key " + key
        kSectionNotFound = 9,    // "not find the section " + section
        kWriteFailed = 10,       // "write" + path + " file failed"
    };

    IniFile();
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Replaces the whole content by the file's. 6 when the file cannot be
    // opened (no section is left); 2 to 5 at the first malformed line (what
    // came before it stays in memory); else 0.
    int load(const std::string& filePath);
    // saveAs the path of the last load.
    int save();
    // Writes the content to path, replacing the file as a whole (a temporary
    // file beside it, flushed and renamed over it): a reader or a crash sees
    // the old file or the new one. 0, or 10 (kWriteFailed) when the file
    // cannot be written, the old file then unchanged. filePath is kept.
    int saveAs(const std::string& filePath);
    // The text saveAs writes.
    std::string text() const;
    // Empties filePath and the content; keeps the delimiter and the error.
    void release();

    int getValue(const std::string& section, const std::string& key, std::string* value,
                 std::string* comment) const;
    int getValue(const std::string& section, const std::string& key, std::string* value) const;
    int getStringValue(const std::string& section, const std::string& key, std::string* value) const;
    // The output always receives the conversion (atoi / atof) of the value
    // text, so a missing parameter gives 0.
    int getIntValue(const std::string& section, const std::string& key, int* value) const;
    int getFloatValue(const std::string& section, const std::string& key, float* value) const;
    int getDoubleValue(const std::string& section, const std::string& key, double* value) const;
    // "true"/"1" give true, "false"/"0" false (letters in any case); any
    // other text, and a missing parameter, leave the output unchanged.
    int getBoolValue(const std::string& section, const std::string& key, bool* value) const;

    // The plain getter; when it reports a failure (section or key missing)
    // the output receives the default. Nothing is reported.
    void getStringValueOrDefault(const std::string& section, const std::string& key, std::string* value,
                                 const std::string& defaultValue) const;
    void getIntValueOrDefault(const std::string& section, const std::string& key, int* value,
                              int defaultValue) const;
    void getDoubleValueOrDefault(const std::string& section, const std::string& key, double* value,
                                 double defaultValue) const;
    void getBoolValueOrDefault(const std::string& section, const std::string& key, bool* value,
                               bool defaultValue) const;

    // Empties the lists, then appends value (and comment) of every parameter
    // with that key in order; 8 when there is none, 9 without the section.
    int getValues(const std::string& section, const std::string& key, std::vector<std::string>* values,
                  std::vector<std::string>* comments) const;
    int getValues(const std::string& section, const std::string& key, std::vector<std::string>* values) const;

    // Sets the first parameter with that key (keeping its place and right
    // comment, replacing its comment by the delimiter and comment, or
    // clearing it when comment is empty) or appends one; creates the section
    // (last, or first when its name is empty) when missing. 0 or 7.
    int setValue(const std::string& section, const std::string& key, const std::string& value,
                 const std::string& comment);
    int setStringValue(const std::string& section, const std::string& key, const std::string& value);
    int setIntValue(const std::string& section, const std::string& key, int value);         // "%d"
    int setDoubleValue(const std::string& section, const std::string& key, double value);   // "%f"
    int setBoolValue(const std::string& section, const std::string& key, bool value);       // "true"/"false"

    // An empty key addresses the section, any other the first parameter with
    // that key. setComment stores the text as it stands (a section comment
    // must end with a line feed); right comments are kept without the
    // delimiter, which saving adds.
    int getComment(const std::string& section, const std::string& key, std::string* comment) const;
    int setComment(const std::string& section, const std::string& key, const std::string& comment);
    int getRightComment(const std::string& section, const std::string& key, std::string* rightComment) const;
    int setRightComment(const std::string& section, const std::string& key, const std::string& rightComment);

    bool hasSection(const std::string& section) const;
    bool hasKey(const std::string& section, const std::string& key) const;
    void deleteSection(const std::string& section);
    void deleteKey(const std::string& section, const std::string& key);
    // Appends every section name (the unnamed one as "") to names; returns
    // the list's size afterwards.
    int getSections(std::vector<std::string>* names) const;
    int getSectionCount() const;

    void setCommentDelimiter(const std::string& delimiter);
    const std::string& getCommentDelimiter() const { return m_commentDelimiter; }
    const std::string& getErrorMessage() const { return m_errorMessage; }
    const std::string& getFilePath() const { return m_filePath; }
    // Blank and comment lines after the last header or parameter line.
    const std::string& getClosingComment() const { return m_closingComment; }
    const std::list<std::unique_ptr<IniFileSection>>& sections() const { return m_sections; }

    // The content on standard output (a debugging aid).
    void print() const;
    // The text print writes.
    std::string printText() const;

    // Bytes that trimming removes: space, tab, LF, VT, FF, CR.
    static std::string trim(const std::string& text);

private:
    IniFileSection* findSection(const std::string& name) const;
    static IniFileParam* findParam(IniFileSection* section, const std::string& key);
    // The comment (or right comment) of section, or of key in it when key is
    // not empty; null with the code and error text when either is missing
    // (a writer's missing-section text starts with a capital).
    std::string* commentField(const std::string& section, const std::string& key, bool right, bool writing,
                              int* code) const;
    int parseSection(const std::string& content, const std::string& comment, const std::string& rightComment,
                     IniFileSection** current);
    int parseParam(const std::string& content, const std::string& comment, const std::string& rightComment,
                   IniFileSection* current);

    std::list<std::unique_ptr<IniFileSection>> m_sections;
    std::string m_filePath;
    std::string m_commentDelimiter = "#";
    mutable std::string m_errorMessage;
    std::string m_closingComment;
};

} // namespace nl
