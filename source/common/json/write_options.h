#pragma once

namespace jsonxx {

// How a value is written as text.
struct write_options
{
    int precision = 16;      // significant digits of floating values
    int indent = 0;          // indentation step; 0 writes compact text
    char indent_char = ' ';  // fill character of the indentation
    bool escape_unicode = false; // write every code point from 0x7F up as \uXXXX
};

} // namespace jsonxx
