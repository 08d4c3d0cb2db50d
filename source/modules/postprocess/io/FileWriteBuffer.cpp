/*
 * Collects bytes in a fixed-size memory buffer and passes them to an AtomicFile when the buffer is
 * full, with the remainder going out in close(). Failures go through fail(), which sets the
 * m_failed that the other steps test, so nothing is committed after an error.
 */
#include "FileWriteBuffer.h"

#include <algorithm>
#include <cstring>

namespace nl {
namespace modelio {

namespace {
constexpr std::size_t kBufferBytes = 1 << 20;
}

FileWriteBuffer::FileWriteBuffer(const std::string& path) : m_file(path), m_path(path)
{
    if (!m_file.isOpen()) {
        fail("cannot open for writing", m_file.errorCode());
        return;
    }
    // Sized only after a successful open. Otherwise it stays empty, and m_failed keeps write() and
    // put() from touching it.
    m_buffer.resize(kBufferBytes);
}

FileWriteBuffer::~FileWriteBuffer() = default;

void FileWriteBuffer::fail(const std::string& what, int err)
{
    // Only the first failure sets the message, so a later one cannot hide the cause.
    if (!m_failed) {
        m_failed = true;
        m_error = what + ": " + m_path + (err != 0 ? std::string(" (") + std::strerror(err) + ")" : "");
        m_file.discard();
    }
}

void FileWriteBuffer::flush()
{
    if (m_failed || m_used == 0) {
        m_used = 0;
        return;
    }
    if (!m_file.write(m_buffer.data(), m_used)) {
        fail("write failed", m_file.errorCode());
    }
    m_used = 0;
}

void FileWriteBuffer::write(const void* data, std::size_t size)
{
    if (m_failed) {
        return;
    }
    m_total += size;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        if (m_used == m_buffer.size()) {
            flush();
            if (m_failed) {
                return;
            }
        }
        // Copies what fits: with 10 bytes free and 25 to write, 10 go in now and 15 after the next
        // flush.
        const std::size_t n = std::min(size, m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, p, n);
        m_used += n;
        p += n;
        size -= n;
    }
}

void FileWriteBuffer::text(const char* s)
{
    write(s, std::strlen(s));
}

bool FileWriteBuffer::close()
{
    if (m_closed) {
        return false;
    }
    m_closed = true;
    // Must come before commit(), as the buffer may still hold the last bytes; a failed flush also
    // skips the commit.
    flush();
    if (!m_failed && !m_file.commit()) {
        fail("cannot replace the file", m_file.errorCode());
    }
    return !m_failed;
}

bool FileWriteBuffer::isOpenOr(std::string* error) const
{
    if (isOpen()) {
        return true;
    }
    if (error != nullptr) {
        *error = m_error;
    }
    return false;
}

bool FileWriteBuffer::finish(std::string* error)
{
    const bool ok = close();
    if (!ok && error != nullptr) {
        *error = m_error;
    }
    return ok;
}

} // namespace modelio
} // namespace nl
