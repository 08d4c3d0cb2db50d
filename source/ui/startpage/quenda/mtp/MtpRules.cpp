/*
 * Holds stateless calculations and checks for the companion transfer. Date texts are checked field
 * by field, turned into a day number and then into UTC seconds; the way back splits the seconds
 * into days and a rest and formats them as wall-clock time. The other functions judge names, clean
 * serials and compute percentages and times, with zero divisors answered before the division.
 */
#include "MtpRules.h"

#include "UtilConfine.h"

#include <cstdio>
#include <limits>

namespace mtp {

const char* const kCompanionName = "QUENDA";

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is taken to start in March, which puts the leap day at its end, so January and
    // February belong to the year before. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy
    // 306 and doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil(), with the same March-based year: mp counts months from March, so 10
// and 11 are January and February, and the year is raised by one for them.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2 ? 1 : 0;
}

// Reads exactly count digits starting at from. On false, value may hold 0 or part of the number
// and must not be used.
bool digits(const std::string& text, std::size_t from, std::size_t count, int& value)
{
    if (from + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool endsWith(const std::string& s, const char* tail)
{
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

} // namespace

bool deviceTimeToUtc(const std::string& text, std::int64_t& utcSeconds)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The first three reads prove 8 characters and the size test proves 15, so text[8] is inside
    // the text when it is looked at.
    if (!digits(text, 0, 4, year) || !digits(text, 4, 2, month) || !digits(text, 6, 2, day) || text.size() < 15 ||
        text[8] != 'T' || !digits(text, 9, 2, hour) || !digits(text, 11, 2, minute) ||
        !digits(text, 13, 2, second)) {
        return false;
    }
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // A month outside 1 to 12 gives 0 days instead of an index outside the table. February 2024
    // gives 29, February 2023 gives 28.
    const int monthDays = month >= 1 && month <= 12 ? kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0) : 0;
    if (month < 1 || month > 12 || day < 1 || day > monthDays || hour > 23 || minute > 59 ||
        second > 59) {
        return false;
    }
    std::size_t pos = 15;
    if (pos < text.size() && text[pos] == '.') {
        int tenths = 0;
        // One digit of tenths is accepted and then dropped, as the result has whole seconds.
        if (!digits(text, pos + 1, 1, tenths)) {
            return false;
        }
        pos += 2;
    }
    std::int64_t offset = kDeviceZoneSeconds;
    if (pos < text.size()) {
        if (text[pos] == 'Z' && pos + 1 == text.size()) {
            offset = 0;
        } else if ((text[pos] == '+' || text[pos] == '-') && pos + 5 == text.size()) {
            int hh = 0, mm = 0;
            if (!digits(text, pos + 1, 2, hh) || !digits(text, pos + 3, 2, mm) || hh > 23 || mm > 59) {
                return false;
            }
            offset = (text[pos] == '+' ? 1 : -1) * (hh * 3600 + mm * 60);
        } else {
            return false;
        }
    }
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The offset is subtracted because the text is local time: "20240301T080000" without a zone
    // means 2024-03-01 00:00 UTC, while the same text with "Z" means 08:00 UTC.
    utcSeconds = days * 86400 + hour * 3600 + minute * 60 + second - offset;
    return true;
}

std::string utcToDeviceTime(std::int64_t utcSeconds)
{
    const std::int64_t wall = utcSeconds + kDeviceZoneSeconds;
    std::int64_t days = wall / 86400;
    std::int64_t rest = wall % 86400;
    // Division truncates towards zero, so times before 1970 leave a negative rest. A wall value of
    // -1 becomes day -1 and second 86399, which prints as 19691231T235959.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04lld%02u%02uT%02d%02d%02d", static_cast<long long>(y), m, d,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return buffer;
}

bool isCompanionDevice(const std::string& friendlyName, const std::string& modelName)
{
    return (friendlyName.empty() ? modelName : friendlyName) == kCompanionName;
}

std::string serialFromUsbProperty(const std::string& value)
{
    static const std::string prefix = "USB\\VID_2207&PID_0017\\";
    std::string out = value;
    // The search resumes at the cut, so prefixes standing back to back all go; each pass shortens
    // the text, which ends the loop.
    for (std::size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at)) {
        out.erase(at, prefix.size());
    }
    return out;
}

int batteryPercent(unsigned current, unsigned maximum)
{
    if (maximum == 0) {
        return 0;
    }
    const unsigned c = current > maximum ? maximum : current;
    // The product is widened so that a large level cannot overflow; 37 of 50 gives 74.
    return static_cast<int>(static_cast<unsigned long long>(c) * 100 / maximum);
}

bool parseDecimal(const std::string& text, std::int64_t& value)
{
    if (text.empty()) {
        return false;
    }
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        const int digit = c - '0';
        // Tested before the multiplication, since signed overflow is undefined. With v at
        // 922337203685477580 a next digit of 7 still fits and 8 is refused.
        if (v > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
            return false;
        }
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

bool isPreviewSkipped(const std::string& name, bool folder)
{
    if (folder) {
        return name == "cache" || name == "dump" || name.find("param") != std::string::npos;
    }
    return name.size() >= 3 && (endsWith(name, "ply") || endsWith(name, "log") || endsWith(name, "jpg"));
}

bool isPlainDeviceName(const std::string& name)
{
    return util::isSafePathComponent(name);
}

int transferPercent(int k, int total)
{
    if (total <= 0) {
        return 100;
    }
    // The first 20 percent are a fixed base and the files share the other 80: file 5 of 10 gives
    // 60. k is not clamped, so callers keep it within 0 to total.
    return static_cast<int>(static_cast<double>(k) / total * 100 * 0.8 + 20);
}

std::int64_t remainingSeconds(std::int64_t elapsed, std::uint64_t totalBytes, std::uint64_t transferredBytes)
{
    if (transferredBytes == 0) {
        return 0;
    }
    // Assumes the average rate so far continues: 100 of 300 bytes in 30 seconds gives 90 - 30 =
    // 60. More bytes transferred than the total would turn this negative, which the return raises
    // to 0.
    const double remaining =
        static_cast<double>(elapsed) * static_cast<double>(totalBytes) / static_cast<double>(transferredBytes) -
        static_cast<double>(elapsed);
    return remaining > 0 ? static_cast<std::int64_t>(remaining) : 0;
}

} // namespace mtp
