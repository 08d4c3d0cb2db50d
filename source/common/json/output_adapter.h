#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace jsonxx {

// A sink for JSON text.
class output_adapter
{
public:
    virtual void write(const char* data, std::size_t length) = 0;
    virtual void write(char c) = 0;
    virtual ~output_adapter();
};

// Appends to a std::string, which must outlive the adapter.
class string_output_adapter : public output_adapter
{
public:
    explicit string_output_adapter(std::string& target);

    void write(const char* data, std::size_t length) override;
    void write(char c) override;

private:
    std::string* m_target;
};

// Writes to a std::ostream with its unformatted write() and put().
class stream_output_adapter : public output_adapter
{
public:
    explicit stream_output_adapter(std::ostream& stream);

    void write(const char* data, std::size_t length) override;
    void write(char c) override;

private:
    std::ostream* m_stream;
};

} // namespace jsonxx
