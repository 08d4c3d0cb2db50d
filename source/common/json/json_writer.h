#pragma once

#include "write_options.h"

#include <cstddef>
#include <string>

namespace jsonxx {

class json_variant;
class output_adapter;

// Writes a value as JSON text.
//
// Floating values use the general notation with options.precision
// significant digits (as a C++ stream does), '.' as decimal point whatever
// the locale. From write_options::shortest_precision up (the default) the
// digits are the shortest that read back to the same double, so values
// survive a write and a read bit for bit; below it the value is rounded to
// the precision, except that a value is never rounded up beyond the largest
// double. A value that would print as a bare integer gets ".0" so that it
// reads back as floating. Infinity and NaN have no JSON form and are written
// as null. Integers are written in decimal.
//
// Object members appear in name order. With an indent above 0 every element
// and member starts a new line indented by indent_char; with indent 0 the
// text is compact. The writer keeps its own stack, so nesting depth does
// not use the call stack. Text is passed to the sink in blocks; after a
// failure what was written before it has reached the sink.
class json_writer
{
public:
    json_writer(output_adapter& output, const write_options& options);
    json_writer(const json_writer&) = delete;
    json_writer& operator=(const json_writer&) = delete;

    // Throws json_serialize_error "string was incomplete" for a string that
    // ends inside a UTF-8 sequence when escape_unicode is on.
    void write(const json_variant& value);

private:
    void write_tree(const json_variant& root);
    bool open_value(const json_variant& value); // true when it opened a container
    void write_integer(int value);
    void write_float(double value);
    void write_string(const std::string& text);
    void write_string_unicode(const std::string& text);
    void write_code_point(unsigned long cp);
    void write_u_escape(unsigned value);
    void newline();
    void indent(std::size_t count);

    void put(char c)
    {
        if (m_used == sizeof m_buffer) {
            flush();
        }
        m_buffer[m_used++] = c;
    }
    void put(const char* data, std::size_t length);
    void flush();

    output_adapter& m_output;
    write_options m_options;
    char m_fill;              // NUL: indentation writes nothing
    std::string m_indentation; // fill characters, grown by doubling
    std::size_t m_used = 0;
    char m_buffer[8192];
};

} // namespace jsonxx
