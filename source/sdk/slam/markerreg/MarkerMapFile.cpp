// The marker file of MarkerMap (format in MarkerMap.h).

#include "MarkerMap.h"

#include "UtilFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace AS {
namespace SLAM {

namespace {

// Lines are compared whole, so spacing and case must match exactly. toText spells out the first
// two lines itself, and they must stay equal to these; kHeaderEnd is shared by writer and reader.
const char* const kHeaderStart[] = {"ply", "format ascii 1.0"};
const char* const kCommentPrefix = "comment naloscan markers ";
const char* const kHeaderEnd[] = {"property float x",  "property float y",        "property float z",
                                  "property float nx", "property float ny",       "property float nz",
                                  "property float diameter", "property int observations", "end_header"};
constexpr std::size_t kMinLineBytes = 16;  // eight one-character numbers and their separators

void fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Splits text into lines ('\n', a trailing '\r' dropped).
class LineReader
{
public:
    // Keeps a view, not a copy: the text must outlive the reader and the lines it returns.
    explicit LineReader(std::string_view text) : m_text(text) {}
    bool next(std::string_view& line)
    {
        if (m_pos >= m_text.size())
            return false;
        std::size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos)
            end = m_text.size();
        line = m_text.substr(m_pos, end - m_pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Without a final newline this lands one past the end, which the >= test above handles. A
        // text ending in a newline yields no extra empty line.
        m_pos = end + 1;
        ++m_lineNo;
        return true;
    }
    // Number of the line last returned, counted from 1. A failed next() does not advance it, so a
    // message about a missing line names the last one read.
    int lineNo() const { return m_lineNo; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_lineNo = 0;
};

// The whole string must be the number: "12" passes, while "12 ", " 12", an empty string and a
// value too large for long long fail.
bool parseInt(std::string_view s, long long& out)
{
    const char* b = s.data();
    const char* e = s.data() + s.size();
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e && !s.empty();
}

// Exactly n whitespace-separated numbers.
bool parseNumbers(std::string_view line, double* out, int n)
{
    std::size_t pos = 0;
    int got = 0;
    while (true) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size())
            break;
        std::size_t end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        // Tested before the parse writes to out[got], so a ninth number on a line is refused
        // instead of running past an array of eight.
        if (got >= n)
            return false;
        const char* b = line.data() + pos;
        const char* e = line.data() + end;
        auto r = std::from_chars(b, e, out[got]);
        if (r.ec != std::errc() || r.ptr != e)
            return false;
        ++got;
        pos = end;
    }
    // Reached at the end of the line, where too few numbers are caught.
    return got == n;
}

bool blank(std::string_view s)
{
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

} // namespace

std::string MarkerMap::toText() const
{
    // entries() locks and returns copies, so this method must not hold m_mutex itself. The count
    // and the marker lines come from the same copy and therefore agree even if the map changes
    // meanwhile.
    const std::vector<Entry> all = entries();
    std::size_t count = 0;
    for (const Entry& e : all)
        count += e.fused ? 1 : 0;
    std::string out;
    out += "ply\nformat ascii 1.0\n";
    out += kCommentPrefix + std::to_string(kFileVersion) + "\n";
    out += "element vertex " + std::to_string(count) + "\n";
    for (const char* line : kHeaderEnd) {
        out += line;
        out += '\n';
    }
    char buf[64];
    for (const Entry& e : all) {
        if (!e.fused)
            continue;
        const double values[7] = {e.position.x, e.position.y, e.position.z, e.normal.x,
                                  e.normal.y,   e.normal.z,   e.diameter};
        // Values are narrowed to float to match the declared property types. The rounding leaves
        // unit normals well within the length tolerance of fromText.
        for (double v : values) {
            // to_chars: shortest exact form, independent of the locale.
            auto r = std::to_chars(buf, buf + sizeof(buf), float(v));
            out.append(buf, r.ptr);
            out += ' ';
        }
        out += std::to_string(e.observations);
        out += '\n';
    }
    return out;
}

// Parses and checks the complete text into a local list and touches the map only at the end, so
// each early return leaves the map as it was.
bool MarkerMap::fromText(const std::string& text, std::string* error)
{
    LineReader reader(text);
    std::string_view line;
    for (const char* expected : kHeaderStart) {
        if (!reader.next(line) || line != expected) {
            fail(error, "not a marker file (line " + std::to_string(reader.lineNo()) + ")");
            return false;
        }
    }
    // substr stops at the end of a short line, so a truncated line simply compares unequal.
    if (!reader.next(line) || line.substr(0, std::string_view(kCommentPrefix).size()) != kCommentPrefix) {
        fail(error, "not a marker file (no version line)");
        return false;
    }
    long long version = 0;
    if (!parseInt(line.substr(std::string_view(kCommentPrefix).size()), version) || version != kFileVersion) {
        fail(error, "unsupported marker file version");
        return false;
    }
    const std::string_view elementPrefix = "element vertex ";
    long long count = -1;
    if (!reader.next(line) || line.substr(0, elementPrefix.size()) != elementPrefix ||
        !parseInt(line.substr(elementPrefix.size()), count) || count < 0) {
        fail(error, "bad marker count");
        return false;
    }
    // Checked before reserve, so a false count cannot request a huge allocation. Eight digits,
    // seven separators and a line end make 16 bytes; a text of 1600 bytes may thus announce at
    // most 100 markers.
    if (std::size_t(count) > text.size() / kMinLineBytes) {
        fail(error, "marker count " + std::to_string(count) + " does not fit the file");
        return false;
    }
    for (const char* expected : kHeaderEnd) {
        if (!reader.next(line) || line != expected) {
            fail(error, "unexpected header line " + std::to_string(reader.lineNo()));
            return false;
        }
    }

    std::vector<Marker> loaded;
    loaded.reserve(std::size_t(count));
    for (long long i = 0; i < count; ++i) {
        double v[8];
        if (!reader.next(line)) {
            fail(error, "file ends after " + std::to_string(i) + " of " + std::to_string(count) + " markers");
            return false;
        }
        if (!parseNumbers(line, v, 8)) {
            fail(error, "bad marker line " + std::to_string(reader.lineNo()));
            return false;
        }
        for (double x : v) {
            if (!std::isfinite(x)) {
                fail(error, "non-finite value on line " + std::to_string(reader.lineNo()));
                return false;
            }
        }
        const DIZ::Vector3 n(v[3], v[4], v[5]);
        const double len = n.Length();
        // A zero normal means none is known and is accepted. A length of 1.0005 passes and is
        // scaled to exactly unit length below, while 1.002 is refused.
        if (len != 0.0 && std::fabs(len - 1.0) > 1e-3) {
            fail(error, "normal of marker on line " + std::to_string(reader.lineNo()) + " is not a unit vector");
            return false;
        }
        // The count was parsed as a double, so 2.5 must be refused here. The upper bound is the
        // largest 32-bit int, which keeps the conversion to int below in range.
        if (v[6] < 0.0 || v[7] < 1.0 || v[7] > 2147483647.0 || v[7] != std::floor(v[7])) {
            fail(error, "bad diameter or observation count on line " + std::to_string(reader.lineNo()));
            return false;
        }
        Marker m;
        m.id = int(i);
        m.basePosition = {v[0], v[1], v[2]};
        m.baseNormal = len > 0.0 ? n / len : DIZ::Vector3();
        m.baseDiameter = v[6];
        // The count becomes the weight of the base: after importing a marker with 4 observations,
        // the next one contributes a fifth of the mean.
        m.baseWeight = int(v[7]);
        recompute(m);
        loaded.push_back(std::move(m));
    }
    while (reader.next(line)) {
        if (!blank(line)) {
            fail(error, "unexpected data after the last marker (line " + std::to_string(reader.lineNo()) + ")");
            return false;
        }
    }

    // Locked only for the swap, so other threads can use the map during parsing. recompute is
    // static and worked on local markers, so it needed no lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_markers.clear();
    m_frameMarkers.clear();
    for (Marker& m : loaded)
        m_markers.emplace(m.id, std::move(m));
    // Loaded ids run from 0 to size - 1, so the size is the first free id.
    m_nextId = int(m_markers.size());
    ++m_revision;
    return true;
}

bool MarkerMap::exportFile(const std::string& path, std::string* error) const
{
    // Replaced as a whole: a crash or a full disk leaves the old file.
    if (!util::writeFileAtomic(path, toText())) {
        fail(error, "cannot write " + path);
        return false;
    }
    return true;
}

bool MarkerMap::importFile(const std::string& path, std::string* error)
{
    // Marker files are small; anything far larger is not one of ours.
    constexpr std::streamoff kMaxBytes = std::streamoff(256) << 20;
    // Binary mode keeps the byte count from tellg equal to what read delivers; LineReader deals
    // with '\r\n' itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(error, "cannot open " + path);
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg returns -1 on failure, which the first test catches. The limit of 268435456 bytes
    // applies before the buffer is allocated.
    if (size < 0 || size > kMaxBytes) {
        fail(error, "cannot read " + path + " (size)");
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::string text(std::size_t(size), '\0');
    in.read(text.data(), size);
    // A short read sets the fail state, so a file that shrank after its size was taken is refused
    // rather than parsed with trailing zero bytes.
    if (!in) {
        fail(error, "cannot read " + path);
        return false;
    }
    return fromText(text, error);
}

} // namespace SLAM
} // namespace AS
