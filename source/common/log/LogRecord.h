#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <type_traits>

class QString;

// One log line, written when the record is destroyed.
//
// The logging macros make a temporary record for one statement:
//
//     NL_INFO << "Open project " << path << ", modified=" << modified;
//
// When the statement ends, the record writes "file:line text" through the
// logger with the empty name, at its level. A level outside 0..5 writes
// nothing. The text is formatted before the level is compared, so code that
// logs at a high rate keeps a named logger instead.
class LogRecord
{
public:
    LogRecord(int level, std::string file, int line);
    ~LogRecord();

    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;

    LogRecord& operator<<(const QString& value);  // UTF-8 bytes
    LogRecord& operator<<(bool value);            // "true" or "false"
    LogRecord& operator<<(const char* value);     // a null pointer as "(null)"
    LogRecord& operator<<(const std::string& value);
    LogRecord& operator<<(char value);            // the character
    LogRecord& operator<<(signed char value);     // the number
    LogRecord& operator<<(unsigned char value);   // the number
    LogRecord& operator<<(short value);
    LogRecord& operator<<(unsigned short value);
    LogRecord& operator<<(int value);
    LogRecord& operator<<(unsigned int value);
    LogRecord& operator<<(long value);
    LogRecord& operator<<(unsigned long value);
    LogRecord& operator<<(long long value);
    LogRecord& operator<<(unsigned long long value);
    LogRecord& operator<<(float value);           // six significant digits
    LogRecord& operator<<(double value);          // six significant digits
    LogRecord& operator<<(const void* value);     // hexadecimal

private:
    std::string m_loggerName;
    int m_level;
    std::string m_file;
    int m_line;
    std::stringstream m_text;
};

namespace nl {
namespace detail {

// Offset of the base name in a source path: the part after the last '/' or
// '\', the whole path when it has neither.
constexpr std::size_t baseNameOffset(const char* path)
{
    std::size_t offset = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '/' || path[i] == '\\') {
            offset = i + 1;
        }
    }
    return offset;
}

} // namespace detail
} // namespace nl

// Base name of the current source file, found at compile time.
#define NL_SOURCE_FILE \
    (&(__FILE__)[std::integral_constant<std::size_t, ::nl::detail::baseNameOffset(__FILE__)>::value])

// Levels: 0 trace, 1 debug, 2 info, 3 warn, 4 error, 5 critical.
#define NL_LOG(level) LogRecord((level), NL_SOURCE_FILE, __LINE__)
#define NL_TRACE NL_LOG(0)
#define NL_DEBUG NL_LOG(1)
#define NL_INFO NL_LOG(2)
#define NL_WARN NL_LOG(3)
#define NL_ERROR NL_LOG(4)
#define NL_CRITICAL NL_LOG(5)
