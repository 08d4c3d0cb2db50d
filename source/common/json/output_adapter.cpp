/*
 * Passes JSON text on to a string or a stream through a borrowed pointer. Nothing is buffered or
 * flushed here, and the stream's error state is left to whoever owns the stream.
 */
#include "output_adapter.h"

namespace jsonxx {

output_adapter::~output_adapter() = default;

string_output_adapter::string_output_adapter(std::string& target) : m_target(&target) {}

void string_output_adapter::write(const char* data, std::size_t length)
{
    m_target->append(data, length);
}

void string_output_adapter::write(char c)
{
    m_target->push_back(c);
}

stream_output_adapter::stream_output_adapter(std::ostream& stream) : m_stream(&stream) {}

void stream_output_adapter::write(const char* data, std::size_t length)
{
    m_stream->write(data, static_cast<std::streamsize>(length));
}

void stream_output_adapter::write(char c)
{
    m_stream->put(c);
}

} // namespace jsonxx
