#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Verify codes: 4 decimal digits, each of the 10,000 codes equally likely.

// Fills value with 32 bits from the system's random source (getrandom);
// false when the source fails.
bool fileTransRandom32(std::uint32_t& value);

// A code from the values draw gives: values from 4,294,960,000 up are drawn
// again (so that every code is equally likely), the rest taken modulo
// 10,000 and written with 4 digits, leading zeros kept. Empty when draw
// fails.
std::string fileTransVerifyCode(const std::function<bool(std::uint32_t&)>& draw);
