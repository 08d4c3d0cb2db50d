#pragma once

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
    using json_exception::json_exception;
    ~json_parse_error() override = default;
};

// A string that cannot be written (truncated UTF-8 with Unicode escaping).
class json_serialize_error : public json_exception
{
public:
    using json_exception::json_exception;
    ~json_serialize_error() override = default;
};

} // namespace jsonxx
