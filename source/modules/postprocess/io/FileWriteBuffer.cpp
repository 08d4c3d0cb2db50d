#include "FileWriteBuffer.h"

#include "UtilFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nl {
namespace modelio {

namespace {
constexpr std::size_t kBufferBytes = 1 << 20;
}

FileWriteBuffer::FileWriteBuffer(const std::string& path) : m_path(path)
{
    m_file = util::openFile(path, "wb");
    if (m_file == nullptr) {
        fail("cannot open for writing");
        return;
    }
    m_buffer.resize(kBufferBytes);
}

FileWriteBuffer::~FileWriteBuffer()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

void FileWriteBuffer::fail(const std::string& what)
{
    if (!m_failed) {
        m_failed = true;
        const int err = errno;
        m_error = what + ": " + m_path + (err != 0 ? std::string(" (") + std::strerror(err) + ")" : "");
    }
}

void FileWriteBuffer::flush()
{
    if (m_failed || m_used == 0) {
        m_used = 0;
        return;
    }
    errno = 0;
    if (std::fwrite(m_buffer.data(), 1, m_used, m_file) != m_used) {
        fail("write failed");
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
    if (m_file == nullptr) {
        return false;
    }
    flush();
    errno = 0;
    if (std::fflush(m_file) != 0) {
        fail("write failed");
    }
    const int rc = std::fclose(m_file);
    m_file = nullptr;
    if (rc != 0) {
        fail("close failed");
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
