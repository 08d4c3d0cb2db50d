#pragma once

#include "UtilFile.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

namespace nl {
namespace modelio {

// Buffered writing of one model file, replacing the target as a whole
// (util::AtomicFile): the bytes go to a temporary file beside it, and only a
// successful close() puts the new file in place. The first failed write is
// remembered (error()) and later writes do nothing, so a writer can write on
// and ask once at the end (close()). A failure anywhere, or destruction
// without close(), removes the temporary file and leaves the old target as
// it was.
class FileWriteBuffer
{
public:
    // Starts the replacement of path (binary; the target is not touched
    // until close()).
    explicit FileWriteBuffer(const std::string& path);
    ~FileWriteBuffer();

    FileWriteBuffer(const FileWriteBuffer&) = delete;
    FileWriteBuffer& operator=(const FileWriteBuffer&) = delete;

    bool isOpen() const { return m_file.isOpen(); }
    bool failed() const { return m_failed; }
    const std::string& error() const { return m_error; }

    void write(const void* data, std::size_t size);
    void put(char c)
    {
        if (m_failed) {
            return;
        }
        if (m_used == m_buffer.size()) {
            flush();
            if (m_failed) {
                return;
            }
        }
        m_buffer[m_used++] = c;
        ++m_total;
    }
    void text(const std::string& s) { write(s.data(), s.size()); }
    void text(const char* s);

    // A number as text: integers in decimal, floats and doubles in the
    // shortest form that reads back to the same value.
    template <typename T>
    void number(T value)
    {
        static_assert(std::is_arithmetic<T>::value, "numbers only");
        char tmp[64];
        const std::to_chars_result r = std::to_chars(tmp, tmp + sizeof(tmp), value);
        write(tmp, static_cast<std::size_t>(r.ptr - tmp));
    }

    // Bytes handed over so far.
    std::size_t bytesWritten() const { return m_total; }

    // Writes what is buffered and puts the new file in place of the target;
    // true when every byte reached the disk and the target was replaced.
    // Once only: a second call fails.
    bool close();

    // The writers' two checks: isOpen() and close(), with error() handed to
    // error (when given) on failure.
    bool isOpenOr(std::string* error) const;
    bool finish(std::string* error);

private:
    void flush();
    void fail(const std::string& what, int err);

    util::AtomicFile m_file;
    std::string m_path;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    std::size_t m_total = 0;
    bool m_failed = false;
    bool m_closed = false;
    std::string m_error;
};

} // namespace modelio
} // namespace nl
