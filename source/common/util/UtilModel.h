#pragma once

#include <string>

namespace util {

// Scanner model from the model code inside a device serial number
// (characters 13 to 15). Index 24 and an empty name mean an unknown model.
int modelIndexFromSerial(const std::string& serial);
std::string modelNameFromSerial(const std::string& serial);

} // namespace util
