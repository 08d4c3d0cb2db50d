/*
 * Feeds JSON text to a reader from a stream, a string, a C FILE or a NUL-terminated buffer, by
 * single bytes or by blocks. Stream and FILE blocks are copied into the caller's scratch space,
 * while string and buffer blocks point straight into the source's memory. Both ways of reading
 * advance the same position, so calls can be mixed without losing or repeating bytes.
 */
#include "input_adapter.h"

#include <cstring>

namespace jsonxx {

input_adapter::~input_adapter() = default;

std::size_t input_adapter::read_block(char* scratch, std::size_t capacity, const char*& data)
{
    std::size_t count = 0;
    while (count < capacity) {
        const int c = get_char();
        if (c < 0) {
            break;
        }
        scratch[count++] = static_cast<char>(c);
        // The NUL is stored before the loop stops, so it counts in the run: '1', '2', NUL returns
        // 3.
        if (c == 0) {
            break;
        }
    }
    data = scratch;
    return count;
}

// --- stream ------------------------------------------------------------------

stream_input_adapter::stream_input_adapter(std::istream& stream)
    : m_stream(stream), m_buffer(stream.rdbuf())
{
}

stream_input_adapter::~stream_input_adapter()
{
    // clear() throws if a remaining flag is in the stream's exception mask, and an exception
    // leaving a destructor would end the process.
    try {
        m_stream.clear(m_stream.rdstate() & std::ios_base::eofbit);
    } catch (...) {
        // The stream asked for exceptions on end-of-file; nothing to add.
    }
}

int stream_input_adapter::get_char()
{
    using traits = std::istream::traits_type;
    // Reading from the buffer directly skips no white space and leaves the stream's fail flag
    // alone at the end.
    const traits::int_type c = m_buffer ? m_buffer->sbumpc() : traits::eof();
    if (traits::eq_int_type(c, traits::eof())) {
        m_stream.setstate(std::ios_base::eofbit);
        return -1;
    }
    // Without the unsigned conversion, byte 0xFF could become -1 and pass for the end of input.
    return static_cast<unsigned char>(traits::to_char_type(c));
}

std::size_t stream_input_adapter::read_block(char* scratch, std::size_t capacity, const char*& data)
{
    using traits = std::istream::traits_type;
    data = scratch;
    if (m_buffer == nullptr) {
        m_stream.setstate(std::ios_base::eofbit);
        return 0;
    }
    std::size_t count = 0;
    while (count < capacity) {
        const traits::int_type c = m_buffer->sbumpc();
        if (traits::eq_int_type(c, traits::eof())) {
            m_stream.setstate(std::ios_base::eofbit);
            break;
        }
        const char ch = traits::to_char_type(c);
        scratch[count++] = ch;
        if (ch == '\0') {
            break;
        }
    }
    return count;
}

// --- string ------------------------------------------------------------------

string_input_adapter::string_input_adapter(const std::string& text) : m_text(text) {}

int string_input_adapter::get_char()
{
    if (m_position >= m_text.size()) {
        return -1;
    }
    return static_cast<unsigned char>(m_text[m_position++]);
}

// The whole remainder goes out in one run without a copy, so its length may exceed capacity. The
// next call returns 0.
std::size_t string_input_adapter::read_block(char*, std::size_t, const char*& data)
{
    const std::size_t start = m_position < m_text.size() ? m_position : m_text.size();
    data = m_text.data() + start;
    m_position = m_text.size();
    return m_text.size() - start;
}

// --- FILE --------------------------------------------------------------------

file_input_adapter::file_input_adapter(std::FILE* file) : m_file(file) {}

int file_input_adapter::get_char()
{
    if (m_file == nullptr) {
        return -1;
    }
    const int c = std::fgetc(m_file);
    return c == EOF ? -1 : static_cast<unsigned char>(c);
}

std::size_t file_input_adapter::read_block(char* scratch, std::size_t capacity, const char*& data)
{
    data = scratch;
    if (m_file == nullptr) {
        return 0;
    }
    std::size_t count = 0;
    // One lock covers the whole block, which is what permits getc_unlocked(). The loop leaves only
    // through break or its condition, so the unlock below is reached.
    flockfile(m_file);
    while (count < capacity) {
        const int c = getc_unlocked(m_file);
        if (c == EOF) {
            break;
        }
        scratch[count++] = static_cast<char>(c);
        if (c == 0) {
            break;
        }
    }
    funlockfile(m_file);
    return count;
}

// --- NUL-terminated buffer ---------------------------------------------------

buffer_input_adapter::buffer_input_adapter(const char* buffer) : m_buffer(buffer) {}

int buffer_input_adapter::get_char()
{
    // The position stays on the NUL, so repeated calls keep returning -1 and do not run past the
    // buffer.
    if (m_buffer == nullptr || m_buffer[m_position] == '\0') {
        return -1;
    }
    return static_cast<unsigned char>(m_buffer[m_position++]);
}

std::size_t buffer_input_adapter::read_block(char*, std::size_t, const char*& data)
{
    if (m_buffer == nullptr) {
        data = nullptr;
        return 0;
    }
    data = m_buffer + m_position;
    const std::size_t count = std::strlen(data);
    m_position += count;
    return count;
}

} // namespace jsonxx
