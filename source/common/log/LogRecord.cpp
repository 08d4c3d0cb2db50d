/*
 * Gathers one log line in a string stream, piece by piece through the << overloads, and passes it
 * to spdlog from the destructor. Each overload returns the record itself, so a whole statement can
 * be chained on one temporary, which writes when it dies at the end of that statement. The logger
 * is looked up at that moment, not at construction.
 */
#include "LogRecord.h"

#include "Logger.h"

#include <QByteArray>
#include <QString>

#include <utility>

LogRecord::LogRecord(int level, std::string file, int line)
    : m_level(level), m_file(std::move(file)), m_line(line)
{
}

LogRecord::~LogRecord()
{
    // spdlog numbers its levels 0 to 5 in the same order, so the cast below relies on this range.
    if (m_level < 0 || m_level > 5) {
        return;
    }
    // A destructor is noexcept by default, so an exception leaving it would end the process. File
    // and text are passed as arguments, so braces in them are not read as format fields.
    try {
        const std::shared_ptr<nl::Logger> logger = nl::Logger::get(m_loggerName.c_str());
        (*logger)->log(static_cast<spdlog::level::level_enum>(m_level), "{}:{} {}", m_file, m_line,
                       m_text.str());
    } catch (...) {
        // A line that cannot be written must not take its caller down.
    }
}

LogRecord& LogRecord::operator<<(const QString& value)
{
    // The array owns the bytes and has to live until write() has copied them.
    const QByteArray utf8 = value.toUtf8();
    m_text.write(utf8.constData(), utf8.size());
    return *this;
}

LogRecord& LogRecord::operator<<(bool value)
{
    m_text << (value ? "true" : "false");
    return *this;
}

LogRecord& LogRecord::operator<<(const char* value)
{
    // A null pointer would put the stream into its failed state and lose the
    // rest of the line.
    m_text << (value ? value : "(null)");
    return *this;
}

LogRecord& LogRecord::operator<<(const std::string& value)
{
    m_text << value;
    return *this;
}

LogRecord& LogRecord::operator<<(char value)
{
    m_text << value;
    return *this;
}

LogRecord& LogRecord::operator<<(signed char value)
{
    // Without the cast the stream would print a character: 65 would come out as A.
    m_text << static_cast<int>(value);
    return *this;
}

LogRecord& LogRecord::operator<<(unsigned char value)
{
    m_text << static_cast<unsigned int>(value);
    return *this;
}

LogRecord& LogRecord::operator<<(short value)
{
    m_text << value;
    return *this;
}

LogRecord& LogRecord::operator<<(unsigned short value)
{
    m_text << value;
    return *this;
}

LogRecord& LogRecord::operator<<(int value)
{
    m_text << value;
    return *this;
}

LogRecord& LogRecord::operator<<(unsigned int value)
{
    m_text << value;
    return *this;
}

LogRecord& LogRecord::operator<<(long value)
{
    m_text << value;
    return *this;
}

LogRecord& LogRecord::operator<<(unsigned long value)
{
    m_text << value;
    return *this;
}

LogRecord& LogRecord::operator<<(long long value)
{
    m_text << value;
    return *this;
}

LogRecord& LogRecord::operator<<(unsigned long long value)
{
    m_text << value;
    return *this;
}

LogRecord& LogRecord::operator<<(float value)
{
    m_text << value;
    return *this;
}

LogRecord& LogRecord::operator<<(double value)
{
    m_text << value;
    return *this;
}

LogRecord& LogRecord::operator<<(const void* value)
{
    m_text << value;
    return *this;
}
