#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace jsonxx {

// Base of every failure the JSON library reports. The library reports misuse
// and malformed text by throwing; callers catch and turn it into their own
// result code. A few range failures throw std::out_of_range instead.
class json_exception : public std::runtime_error
{
public:
    explicit json_exception(const std::string& message) : std::runtime_error(message) {}
    explicit json_exception(const char* message) : std::runtime_error(message) {}
    ~json_exception() override = default;
};

// A value of the wrong kind for an accessor, a conversion or push_back().
class json_type_error : public json_exception
{
public:
    using json_exception::json_exception;
    ~json_type_error() override = default;
};

// operator[] on a value of the wrong kind.
class json_invalid_key : public json_exception
{
public:
    using json_exception::json_exception;
    ~json_invalid_key() override = default;
};

// An iterator without an owner, or key() under a non-object iterator.
class json_invalid_iterator : public json_exception
{
public:
    using json_exception::json_exception;
    ~json_invalid_iterator() override = default;
};

// Malformed JSON text, or text nested deeper than the reader accepts.
class json_parse_error : public json_exception
{
public:
    static constexpr std::size_t no_offset = static_cast<std::size_t>(-1);

    using json_exception::json_exception;
    // offset: where in the input the fault lies, in bytes from its start.
    json_parse_error(const std::string& message, std::size_t offset)
        : json_exception(message), m_offset(offset)
    {
    }
    ~json_parse_error() override = default;

    // The byte offset of the fault: the first byte of a malformed UTF-8
    // sequence or escape, the offending character, or the start of an
    // unexpected token. no_offset when the error was not raised by the reader.
    std::size_t offset() const noexcept { return m_offset; }

private:
    std::size_t m_offset = no_offset;
};

// A string that cannot be written (truncated UTF-8 with Unicode escaping).
class json_serialize_error : public json_exception
{
public:
    using json_exception::json_exception;
    ~json_serialize_error() override = default;
};

} // namespace jsonxx
