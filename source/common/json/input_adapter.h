#pragma once

#include <cstddef>
#include <cstdio>
#include <istream>
#include <string>

namespace jsonxx {

// A source of JSON text, one byte at a time or one block at a time. Bytes
// are delivered as unsigned values, so only the end of input reads as -1.
class input_adapter
{
public:
    // The next byte (0 to 255), or -1 at the end of input.
    virtual int get_char() = 0;
    virtual ~input_adapter();

    // Hands out the next run of bytes at once: either points data at bytes
    // the adapter holds, or fills scratch (capacity bytes) and points data
    // at it. Returns the run's length, 0 at the end of input. The run stays
    // valid until the next call. The reader uses this so that it makes one
    // virtual call per block, not per character; the default reads through
    // get_char() and stops after a NUL byte, which ends a document.
    virtual std::size_t read_block(char* scratch, std::size_t capacity, const char*& data);
};

// Reads from a std::istream through its stream buffer. At the end of input it
// sets the stream's end-of-file flag. A block stops right after a NUL byte, so
// nothing past the document's end marker is taken from the stream. The
// destructor clears the stream's fail and bad flags and keeps end-of-file.
class stream_input_adapter : public input_adapter
{
public:
    explicit stream_input_adapter(std::istream& stream);
    ~stream_input_adapter() override;
    stream_input_adapter(const stream_input_adapter&) = delete;
    stream_input_adapter& operator=(const stream_input_adapter&) = delete;

    int get_char() override;
    std::size_t read_block(char* scratch, std::size_t capacity, const char*& data) override;

private:
    std::istream& m_stream;
    std::streambuf* m_buffer;
};

// Reads the bytes of a std::string, NUL bytes included. The string must
// outlive the adapter.
class string_input_adapter : public input_adapter
{
public:
    explicit string_input_adapter(const std::string& text);
    string_input_adapter(std::string&&) = delete; // would dangle

    int get_char() override;
    std::size_t read_block(char* scratch, std::size_t capacity, const char*& data) override;

private:
    const std::string& m_text;
    std::size_t m_position = 0;
};

// Reads a C FILE (opened by the caller, who also closes it). A null FILE
// reads as empty input.
class file_input_adapter : public input_adapter
{
public:
    explicit file_input_adapter(std::FILE* file);

    int get_char() override;
    std::size_t read_block(char* scratch, std::size_t capacity, const char*& data) override;

private:
    std::FILE* m_file;
};

// Reads a NUL-terminated character buffer; the NUL ends the input. A null
// pointer reads as empty input.
class buffer_input_adapter : public input_adapter
{
public:
    explicit buffer_input_adapter(const char* buffer);

    int get_char() override;
    std::size_t read_block(char* scratch, std::size_t capacity, const char*& data) override;

private:
    const char* m_buffer;
    std::size_t m_position = 0;
};

} // namespace jsonxx
