#pragma once

namespace jsonxx {

// How a value is written as text.
struct write_options
{
    // From this precision up, every floating value is written with the
    // shortest text that reads back to the same double (17 significant
    // digits at most); the precision then only sets where the general
    // notation switches to the exponent form.
    static constexpr int shortest_precision = 16;

    int precision = 16;      // significant digits of floating values
    int indent = 0;          // indentation step; 0 writes compact text
    char indent_char = ' ';  // fill character of the indentation
    bool escape_unicode = false; // write every code point from 0x7F up as \uXXXX
};

} // namespace jsonxx
