#pragma once

namespace jsonxx {

// How a value is written as text.
struct write_options
{
    // From this precision up, every floating value is written with the
    // shortest text that reads back to the same double (17 significant
    // digits at most); the precision then only sets where the general
    // notation switches to the exponent form. Below it a value is rounded
    // to the precision (16 digits write a float 0.2 as 0.2000000029802322).
    static constexpr int shortest_precision = 17;

    int precision = 17;      // significant digits of floating values
    int indent = 0;          // indentation step; 0 writes compact text
    char indent_char = ' ';  // fill character of the indentation
    bool escape_unicode = false; // write every code point from 0x7F up as \uXXXX
};

} // namespace jsonxx
