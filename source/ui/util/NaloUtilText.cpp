// Texts shown for sizes and durations, version comparison, numbers read
// from text and the two process-wide texts.
#include "NaloUtil.h"

#include "LogRecord.h"

#include <QObject>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace {

// A static inside the function is built on first use, so it is ready even for code that runs
// during static initialisation.
QString& styleSheetStore()
{
    static QString sheet;
    return sheet;
}

QString& exportDirStore()
{
    static QString folder;
    return folder;
}

// An empty, non-numeric or too large field counts as 0, so "1.x" compares equal to "1.0".
qlonglong versionField(const QString& field)
{
    bool ok = false;
    const qlonglong value = field.toLongLong(&ok, 10);
    return ok ? value : 0;
}

// One side of the decimal separator: blank (or a lone sign) reads as 0,
// anything else as the standard conversion reads it.
float readPart(const std::string& part, bool& blank)
{
    std::size_t i = 0;
    while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i]))) {
        ++i;
    }
    if (i < part.size() && (part[i] == '-' || part[i] == '+')) {
        ++i;
    }
    blank = i == part.size();
    // A blank part must not reach std::stof, which would throw: in "-.5" the part before the point
    // is a lone sign.
    return blank ? 0.0f : std::stof(part);
}

// The sign is taken from the text because "-0" reads as -0.0, which is not less than zero; "-0.5"
// would otherwise become 0.5.
bool startsNegative(const std::string& text)
{
    for (const char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            return c == '-';
        }
    }
    return false;
}

} // namespace

// The limits are exclusive: 1024 gives "1024B" and 1025 gives "1.00KB".
QString NaloUtil::formatFileSize(qint64 bytes)
{
    if (bytes > 1073741824LL) {
        return QStringLiteral("%1GB").arg(static_cast<double>(bytes) / 1073741824.0, 0, 'f', 2);
    }
    if (bytes > 1048576LL) {
        return QStringLiteral("%1MB").arg(static_cast<double>(bytes) / 1048576.0, 0, 'f', 2);
    }
    if (bytes > 1024LL) {
        return QStringLiteral("%1KB").arg(static_cast<double>(bytes) / 1024.0, 0, 'f', 2);
    }
    return QStringLiteral("%1B").arg(bytes);
}

// 65 gives "01:05" and 3725 gives "01:02:05". Two digits are a minimum, so 100 hours show as
// "100:00:00".
QString NaloUtil::formatDuration(quint64 seconds)
{
    const auto two = [](quint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const quint64 hours = seconds / 3600;
    const quint64 minutes = (seconds % 3600) / 60;
    const quint64 secs = seconds % 60;
    if (seconds >= 3600) {
        return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(secs);
    }
    return two(minutes) + QLatin1Char(':') + two(secs);
}

QString NaloUtil::remainingTimeText(int seconds)
{
    const qint64 s = std::max(0, seconds);
    // Rounds to the nearest minute and stops at 99: 29 seconds give 0, 30 give 1, 89 give 1 and 90
    // give 2. The 64-bit s keeps the addition from overflowing.
    const qint64 minutes = std::min<qint64>((s + 30) / 60, 99);
    if (minutes >= 1) {
        return QStringLiteral(" ") + QObject::tr("%1分钟").arg(minutes);
    }
    return QStringLiteral(",") + QObject::tr("不足1分钟");
}

// Returns 0 for equal, 1 when a is higher, 2 when b is higher and -1 when either is empty. Fields
// compare as numbers, so "1.10" is higher than "1.9".
int NaloUtil::compareVersion(const QString& a, const QString& b, const QString& separator)
{
    if (a.isEmpty() || b.isEmpty()) {
        return -1;
    }
    const QStringList fa = a.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    const QStringList fb = b.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    // A version with fewer fields reads as if the missing ones were 0.
    const int n = std::max(fa.size(), fb.size());
    for (int i = 0; i < n; ++i) {
        const qlonglong x = i < fa.size() ? versionField(fa.at(i)) : 0;
        const qlonglong y = i < fb.size() ? versionField(fb.at(i)) : 0;
        if (x != y) {
            return x > y ? 1 : 2;
        }
    }
    return 0;
}

// Drops every lower-case 'v', wherever it stands: "v1.2.0" and "1.2" give 0. A text of nothing but
// 'v' ends up empty and gives -1.
int NaloUtil::compareVersionText(const std::string& a, const std::string& b)
{
    std::string x = a;
    std::string y = b;
    x.erase(std::remove(x.begin(), x.end(), 'v'), x.end());
    y.erase(std::remove(y.begin(), y.end(), 'v'), y.end());
    return compareVersion(QString::fromStdString(x), QString::fromStdString(y), QStringLiteral("."));
}

bool NaloUtil::isVersionAtLeast(const QString& required, const QString& version, const QString& separator)
{
    // version goes first, so 1 means it is above required; an empty text gives -1 and therefore
    // false.
    const int r = compareVersion(version, required, separator);
    return r == 0 || r == 1;
}

float NaloUtil::toFloat(const std::string& text, bool* ok)
{
    // std::stof follows the C locale, where the decimal point may be a comma. Splitting at the
    // separator here lets '.' work in such a locale too.
    const char* point = std::localeconv()->decimal_point;
    const char localePoint = (point && *point) ? *point : '.';
    std::size_t count = 0;
    std::size_t pos = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '.' || text[i] == localePoint) {
            ++count;
            pos = i;
        }
    }
    try {
        float value = 0.0f;
        if (count == 1) {
            const std::string whole = text.substr(0, pos);
            const std::string fraction = text.substr(pos + 1);
            bool wholeBlank = false;
            bool fractionBlank = false;
            const float w = readPart(whole, wholeBlank);
            const float f = readPart(fraction, fractionBlank);
            if (wholeBlank && fractionBlank) {
                throw std::invalid_argument("stof");
            }
            // Dividing by the digit count keeps leading zeros: "05" gives 5 / 100 = 0.05. For
            // "-1.25" w is -1 and frac 0.25, so frac is subtracted.
            const double frac = static_cast<double>(f) / std::pow(10.0, static_cast<double>(fraction.size()));
            const double v = startsNegative(whole) ? static_cast<double>(w) - frac : static_cast<double>(w) + frac;
            if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) {
                throw std::out_of_range("stof");
            }
            value = static_cast<float>(v);
        } else {
            // With no separator, or several, the text goes to std::stof whole, which reads the
            // leading number and ignores the rest.
            value = std::stof(text);
        }
        if (ok) {
            *ok = true;
        }
        return value;
    } catch (const std::exception& e) {
        NL_WARN << "toFloat: cannot read a number from '" << text << "' (" << e.what() << ")";
    }
    if (ok) {
        *ok = false;
    }
    return 0.0f;
}

// Reads the leading integer whatever the global locale: "12px" gives 12. Unreadable or overflowing
// text gives 0, the same as a real "0".
int NaloUtil::toInt(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    int value = 0;
    if (!(in >> value)) {
        return 0;
    }
    return value;
}

// Hands out the stored text itself, so writing through the reference changes it for everyone;
// lastExportDir returns a copy.
QString& NaloUtil::appStyleSheet()
{
    return styleSheetStore();
}

void NaloUtil::setAppStyleSheet(const QString& text)
{
    styleSheetStore() = text;
}

QString NaloUtil::lastExportDir()
{
    return exportDirStore();
}

void NaloUtil::setLastExportDir(const QString& folder)
{
    exportDirStore() = folder;
}
