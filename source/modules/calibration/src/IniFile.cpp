/*
 * Reads an INI file into an ordered collection of sections, each with its parameters and the
 * comments around them, and writes it back in the same order. load passes each content line to
 * parseSection or parseParam, together with the comment lines gathered above it. The typed getters
 * and setters convert to and from strings and go through getValue and setValue, which search by
 * exact name. Changes stay in memory until save or saveAs writes what text builds. Failures return
 * a code and leave a message in m_errorMessage, which const lookups set too.
 */
#include "IniFile.h"

#include "UtilFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>

namespace nl {

namespace {

bool iniIsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Splits text at the first occurrence of separator into the trimmed parts
// before and after it; without separator left is the trimmed text and the
// result false.
bool iniSplit(const std::string& text, const std::string& separator, std::string* left, std::string* right)
{
    // Searching for an empty string would match at position 0, so an empty separator counts as not
    // found. left must not be the same string as text, because text is read again after left is
    // written.
    const std::size_t at = separator.empty() ? std::string::npos : text.find(separator);
    if (at == std::string::npos) {
        *left = IniFile::trim(text);
        right->clear();
        return false;
    }
    *left = IniFile::trim(text.substr(0, at));
    *right = IniFile::trim(text.substr(at + separator.size()));
    return true;
}

bool iniStartsWith(const std::string& text, const std::string& prefix)
{
    // An empty prefix matches nothing; otherwise an empty comment delimiter would turn every line
    // into a comment.
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

bool iniEndsWithLineFeed(const std::string& text)
{
    return !text.empty() && text.back() == '\n';
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string iniUpper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

} // namespace

IniFile::IniFile() = default;

IniFile::~IniFile()
{
    release();
}

std::string IniFile::trim(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && iniIsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && iniIsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Empties the content and the path but keeps the comment delimiter, so a delimiter set before load
// stays in force during it.
void IniFile::release()
{
    m_filePath.clear();
    m_sections.clear();
    m_closingComment.clear();
}

// Drops the previous content first, even if the file then cannot be opened. A parse error stops at
// that line and leaves the sections read so far in place. The path is kept in both cases, and a
// later save writes to it.
int IniFile::load(const std::string& filePath)
{
    release();
    m_filePath = filePath;

    std::ifstream in;
    if (!util::openInFile(in, filePath, std::ios_base::in | std::ios_base::binary)) {
        m_errorMessage = "open" + filePath + " file failed";
        return kOpenFailed;
    }

    // Parameters before the first header belong to a section with an empty name. It is created for
    // every file that opens, even if it stays without parameters, and is counted as a section.
    auto unnamed = std::make_unique<IniFileSection>();
    IniFileSection* current = unnamed.get();
    m_sections.push_back(std::move(unnamed));

    std::string comment;
    std::string rightComment;
    std::string line;
    while (std::getline(in, line)) {
        // Trimming also removes the carriage return that binary reading leaves at the end of
        // Windows lines.
        line = trim(line);
        if (line.empty()) {
            // A blank line is kept as a bare line feed in the comment of the next entry, so the
            // spacing survives a load and save.
            comment += '\n';
            continue;
        }
        if (iniStartsWith(line, m_commentDelimiter)) {
            comment += line;
            comment += '\n';
            continue;
        }
        std::string content;
        // The delimiter ends the content wherever it first occurs, even inside a value. Example
        // with delimiter #: "speed = 5 # fast" gives the content "speed = 5" and the right comment
        // "fast", stored without its delimiter.
        iniSplit(line, m_commentDelimiter, &content, &rightComment);
        const int code = (!content.empty() && content[0] == '[')
                             ? parseSection(content, comment, rightComment, &current)
                             : parseParam(content, comment, rightComment, current);
        if (code != kOk) {
            return code;
        }
        // The gathered comment now belongs to the entry just stored; keeping it would repeat it on
        // the next one.
        comment.clear();
        rightComment.clear();
    }
    // Blank and comment lines after the last header or parameter line.
    m_closingComment = comment;
    return kOk;
}

// Takes the name between the first character and the first ]; text after the bracket is dropped.
// On success current points to the new section, so the following parameters land there.
int IniFile::parseSection(const std::string& content, const std::string& comment,
                          const std::string& rightComment, IniFileSection** current)
{
    const std::size_t close = content.find(']');
    if (close == std::string::npos) {
        m_errorMessage = "no matched ] found";
        return kNoClosingBracket;
    }
    std::string name = content.substr(1, close - 1);
    // Emptiness is tested before trimming. "[]" ends here, while "[ ]" trims to an empty name,
    // matches the unnamed section and returns kSectionExists.
    if (name.empty()) {
        m_errorMessage = "section name is empty";
        return kEmptySectionName;
    }
    name = trim(name);
    if (findSection(name) != nullptr) {
        m_errorMessage = "section " + name + "already exist";
        return kSectionExists;
    }
    auto section = std::make_unique<IniFileSection>();
    section->name = name;
    section->comment = comment;
    section->rightComment = rightComment;
    *current = section.get();
    // Moving the unique_ptr does not move the section itself, so the pointer stored in current
    // stays valid.
    m_sections.push_back(std::move(section));
    return kOk;
}

// Splits at the first =, so "a=b=c" gives key a and value "b=c". A line without = fails the whole
// load. Duplicate keys are not rejected: each is appended, getValue finds the first and getValues
// returns them all.
int IniFile::parseParam(const std::string& content, const std::string& comment, const std::string& rightComment,
                        IniFileSection* current)
{
    IniFileParam param;
    if (!iniSplit(content, "=", &param.key, &param.value)) {
        m_errorMessage = "parse line failed:" + content;
        return kParseLineFailed;
    }
    param.comment = comment;
    param.rightComment = rightComment;
    current->params.push_back(std::move(param));
    return kOk;
}

// Rebuilds the file from the stored parts. Comments above an entry are written as stored,
// delimiter included, while right comments get the current delimiter here. Spaces around = are not
// restored: "speed = 5 # fast" comes back as "speed=5 #fast".
std::string IniFile::text() const
{
    std::string out;
    for (const auto& section : m_sections) {
        // A section comment is written as it stands; unlike a parameter comment, it gets no line
        // feed added.
        if (!section->comment.empty()) {
            out += section->comment;
        }
        if (!section->name.empty()) {
            out += "[" + section->name + "]";
            if (!section->rightComment.empty()) {
                out += " " + m_commentDelimiter + section->rightComment;
            }
            out += '\n';
        } else if (!section->rightComment.empty()) {
            out += " " + m_commentDelimiter + section->rightComment + "\n";
        }
        for (const IniFileParam& param : section->params) {
            if (!param.comment.empty()) {
                out += param.comment;
                // Comments from load already end in a line feed, those from setValue do not.
                // Without this the key would continue the comment line and be lost on the next
                // load.
                if (!iniEndsWithLineFeed(out)) {
                    out += '\n';
                }
            }
            out += param.key + "=" + param.value;
            if (!param.rightComment.empty()) {
                out += " " + m_commentDelimiter + param.rightComment;
            }
            if (!iniEndsWithLineFeed(out)) {
                out += '\n';
            }
        }
    }
    // Sections added after load are therefore written before the closing comment.
    out += m_closingComment;
    return out;
}

int IniFile::save()
{
    return saveAs(m_filePath);
}

// Writes to the given path without adopting it, so a later save still goes to the loaded one. An
// empty path, as before any load, returns kWriteFailed.
int IniFile::saveAs(const std::string& filePath)
{
    const std::string content = text();
    if (filePath.empty() || !util::writeFileAtomic(filePath, content)) {
        m_errorMessage = "write" + filePath + " file failed";
        return kWriteFailed;
    }
    return kOk;
}

// Compares names exactly, including case; an empty name finds the unnamed section. The collection
// keeps ownership, so the pointer ends with deleteSection or release.
IniFileSection* IniFile::findSection(const std::string& name) const
{
    for (const auto& section : m_sections) {
        if (section->name == name) {
            return section.get();
        }
    }
    return nullptr;
}

// Returns the first match. The pointer leads into the params vector and must not be used after a
// parameter is added or removed.
IniFileParam* IniFile::findParam(IniFileSection* section, const std::string& key)
{
    for (IniFileParam& param : section->params) {
        if (param.key == key) {
            return &param;
        }
    }
    return nullptr;
}

// Either output may be null when it is not wanted. On failure neither is written.
int IniFile::getValue(const std::string& section, const std::string& key, std::string* value,
                      std::string* comment) const
{
    IniFileSection* found = findSection(section);
    if (found == nullptr) {
        m_errorMessage = "not find the section " + section;
        return kSectionNotFound;
    }
    const IniFileParam* param = findParam(found, key);
    if (param == nullptr) {
        m_errorMessage = "not find the key " + key;
        return kKeyNotFound;
    }
    if (value != nullptr) {
        *value = param->value;
    }
    if (comment != nullptr) {
        *comment = param->comment;
    }
    return kOk;
}

int IniFile::getValue(const std::string& section, const std::string& key, std::string* value) const
{
    return getValue(section, key, value, nullptr);
}

int IniFile::getStringValue(const std::string& section, const std::string& key, std::string* value) const
{
    return getValue(section, key, value, nullptr);
}

// The value is written even on failure: the text is then empty and converts to 0. Text that is not
// a number also gives 0, but with kOk, and "12abc" gives 12.
int IniFile::getIntValue(const std::string& section, const std::string& key, int* value) const
{
    std::string text;
    const int code = getValue(section, key, &text, nullptr);
    *value = std::atoi(text.c_str());
    return code;
}

int IniFile::getFloatValue(const std::string& section, const std::string& key, float* value) const
{
    std::string text;
    const int code = getValue(section, key, &text, nullptr);
    *value = static_cast<float>(std::atof(text.c_str()));
    return code;
}

int IniFile::getDoubleValue(const std::string& section, const std::string& key, double* value) const
{
    std::string text;
    const int code = getValue(section, key, &text, nullptr);
    *value = std::atof(text.c_str());
    return code;
}

// Accepts true, false, 1 and 0 in any letter case. Other text returns kOk and leaves the value as
// the caller set it, as a failed lookup does with its own code, so the caller should preset it.
int IniFile::getBoolValue(const std::string& section, const std::string& key, bool* value) const
{
    std::string text;
    const int code = getValue(section, key, &text, nullptr);
    if (code != kOk) {
        return code;
    }
    const std::string upper = iniUpper(text);
    if (upper == "TRUE" || upper == "1") {
        *value = true;
    } else if (upper == "FALSE" || upper == "0") {
        *value = false;
    }
    return code;
}

void IniFile::getStringValueOrDefault(const std::string& section, const std::string& key, std::string* value,
                                      const std::string& defaultValue) const
{
    if (getStringValue(section, key, value) != kOk) {
        *value = defaultValue;
    }
}

// The default replaces the 0 that getIntValue writes for a missing entry. An entry that exists but
// holds no number keeps its 0, because the lookup itself succeeded.
void IniFile::getIntValueOrDefault(const std::string& section, const std::string& key, int* value,
                                   int defaultValue) const
{
    if (getIntValue(section, key, value) != kOk) {
        *value = defaultValue;
    }
}

void IniFile::getDoubleValueOrDefault(const std::string& section, const std::string& key, double* value,
                                      double defaultValue) const
{
    if (getDoubleValue(section, key, value) != kOk) {
        *value = defaultValue;
    }
}

void IniFile::getBoolValueOrDefault(const std::string& section, const std::string& key, bool* value,
                                    bool defaultValue) const
{
    if (getBoolValue(section, key, value) != kOk) {
        *value = defaultValue;
    }
}

// Collects the values of a repeated key in file order. Both lists are cleared before the search,
// so they are empty after a failure; values and comments match by index when both are given.
int IniFile::getValues(const std::string& section, const std::string& key, std::vector<std::string>* values,
                       std::vector<std::string>* comments) const
{
    if (values != nullptr) {
        values->clear();
    }
    if (comments != nullptr) {
        comments->clear();
    }
    IniFileSection* found = findSection(section);
    if (found == nullptr) {
        m_errorMessage = "not find the section " + section;
        return kSectionNotFound;
    }
    bool any = false;
    for (const IniFileParam& param : found->params) {
        if (param.key != key) {
            continue;
        }
        any = true;
        if (values != nullptr) {
            values->push_back(param.value);
        }
        if (comments != nullptr) {
            comments->push_back(param.comment);
        }
    }
    if (!any) {
        m_errorMessage = "not find the key " + key;
        return kKeyNotFound;
    }
    return kOk;
}

int IniFile::getValues(const std::string& section, const std::string& key, std::vector<std::string>* values) const
{
    return getValues(section, key, values, nullptr);
}

// Updates the first parameter with this key, or appends a new one, creating the section when
// needed. The comment above is replaced each time, so an empty comment removes an existing one;
// the right comment stays. With delimiter #, the comment "gain" is stored as "#gain".
int IniFile::setValue(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& comment)
{
    IniFileSection* found = findSection(section);
    const std::string commentText = comment.empty() ? std::string() : m_commentDelimiter + comment;
    if (found == nullptr) {
        std::unique_ptr<IniFileSection> created(new (std::nothrow) IniFileSection);
        if (!created) {
            m_errorMessage = "no enough memory!";
            return kNoMemory;
        }
        created->name = section;
        // The raw pointer is taken before the move below, which empties created.
        found = created.get();
        if (section.empty()) {
            // The unnamed section is written without a header, so it has to come first; further
            // back, its parameters would be read as part of the section before them.
            m_sections.push_front(std::move(created));
        } else {
            m_sections.push_back(std::move(created));
        }
    }
    if (IniFileParam* param = findParam(found, key)) {
        param->value = value;
        param->comment = commentText;
        return kOk;
    }
    IniFileParam param;
    param.key = key;
    param.value = value;
    param.comment = commentText;
    found->params.push_back(std::move(param));
    return kOk;
}

// Passes an empty comment, so writing a value this way, as with the other typed setters, clears
// the comment above the parameter.
int IniFile::setStringValue(const std::string& section, const std::string& key, const std::string& value)
{
    return setValue(section, key, value, std::string());
}

int IniFile::setIntValue(const std::string& section, const std::string& key, int value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return setValue(section, key, buffer, std::string());
}

int IniFile::setDoubleValue(const std::string& section, const std::string& key, double value)
{
    char buffer[64];
    // %f keeps six decimals: 0.1234567 is stored as 0.123457, and 0.0000001 as 0.000000.
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return setValue(section, key, buffer, std::string());
}

int IniFile::setBoolValue(const std::string& section, const std::string& key, bool value)
{
    return setValue(section, key, value ? "true" : "false", std::string());
}

// Shared lookup of the four comment accessors. An empty key selects the section's own comment,
// right selects the one behind the entry, and writing changes only the wording of an error. code
// is set on every path, and null is returned exactly when it is not kOk.
std::string* IniFile::commentField(const std::string& section, const std::string& key, bool right, bool writing,
                                   int* code) const
{
    IniFileSection* found = findSection(section);
    if (found == nullptr) {
        m_errorMessage = (writing ? "Not find the section " : "not find the section ") + section;
        *code = kSectionNotFound;
        return nullptr;
    }
    if (key.empty()) {
        *code = kOk;
        return right ? &found->rightComment : &found->comment;
    }
    IniFileParam* param = findParam(found, key);
    if (param == nullptr) {
        m_errorMessage = "not find the key " + key;
        *code = kKeyNotFound;
        return nullptr;
    }
    *code = kOk;
    return right ? &param->rightComment : &param->comment;
}

int IniFile::getComment(const std::string& section, const std::string& key, std::string* comment) const
{
    int code = kOk;
    if (const std::string* field = commentField(section, key, false, false, &code)) {
        *comment = *field;
    }
    return code;
}

// Stores the text unchanged, unlike setValue: the caller supplies the delimiter, or the text is
// read as content on the next load.
int IniFile::setComment(const std::string& section, const std::string& key, const std::string& comment)
{
    int code = kOk;
    if (std::string* field = commentField(section, key, false, true, &code)) {
        *field = comment;
    }
    return code;
}

int IniFile::getRightComment(const std::string& section, const std::string& key, std::string* rightComment) const
{
    int code = kOk;
    if (const std::string* field = commentField(section, key, true, false, &code)) {
        *rightComment = *field;
    }
    return code;
}

// The text is given without delimiter, since text() puts one in front when writing.
int IniFile::setRightComment(const std::string& section, const std::string& key, const std::string& rightComment)
{
    int code = kOk;
    if (std::string* field = commentField(section, key, true, true, &code)) {
        *field = rightComment;
    }
    return code;
}

bool IniFile::hasSection(const std::string& section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::hasKey(const std::string& section, const std::string& key) const
{
    IniFileSection* found = findSection(section);
    return found != nullptr && findParam(found, key) != nullptr;
}

// Removes the section with its parameters and comments; an unknown name does nothing. The return
// directly after erase matters, because the iterator is no longer valid.
void IniFile::deleteSection(const std::string& section)
{
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        if ((*it)->name == section) {
            m_sections.erase(it);
            return;
        }
    }
}

// Removes only the first parameter with this key, so a repeated key can still be found afterwards.
void IniFile::deleteKey(const std::string& section, const std::string& key)
{
    IniFileSection* found = findSection(section);
    if (found == nullptr) {
        return;
    }
    for (auto it = found->params.begin(); it != found->params.end(); ++it) {
        if (it->key == key) {
            found->params.erase(it);
            return;
        }
    }
}

// Appends to names without clearing it, and returns the size of the whole list, including entries
// that were there before. The unnamed section appears as an empty string.
int IniFile::getSections(std::vector<std::string>* names) const
{
    for (const auto& section : m_sections) {
        names->push_back(section->name);
    }
    return static_cast<int>(names->size());
}

// Counts the unnamed section too: a loaded file with one header gives 2.
int IniFile::getSectionCount() const
{
    return static_cast<int>(m_sections.size());
}

// Affects later loads and writes. Comments already stored above entries keep the old delimiter,
// while right comments are written with the new one.
void IniFile::setCommentDelimiter(const std::string& delimiter)
{
    m_commentDelimiter = delimiter;
}

// A labelled dump for diagnosis, not in a form load can read back; the closing comment is not part
// of it.
std::string IniFile::printText() const
{
    std::string out = "############ print start ############\n";
    out += "filePath:[" + m_filePath + "]\n";
    out += "commentDelimiter:[" + m_commentDelimiter + "]\n";
    for (const auto& section : m_sections) {
        out += "comment :[\n" + section->comment + "]\n";
        out += "section :\n[" + section->name + "]\n";
        if (!section->rightComment.empty()) {
            out += "rightComment:\n" + section->rightComment;
        }
        for (const IniFileParam& param : section->params) {
            out += "    comment :[\n" + param.comment + "]\n";
            out += "    parm    :" + param.key + "=" + param.value + "\n";
            if (!param.rightComment.empty()) {
                out += "    rcomment:[\n" + param.rightComment + "]\n";
            }
        }
    }
    out += "############ print end ############\n";
    return out;
}

void IniFile::print() const
{
    const std::string out = printText();
    std::fwrite(out.data(), 1, out.size(), stdout);
}

} // namespace nl
