#pragma once

// A simulated scanner behind the application's camera manager, as the
// calibration tests connect it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

class CameraManager;

namespace calibtest {

// The access key the tests' simulated scanners are made with.
constexpr const char* kSimKey = "326c90f57efde026";

// The extra description of a companion scanner with its near camera (100 to
// 600 mm), whose camera change takes switchMs.
std::string companionCameraChange(int switchMs);

// Adds a simulated scanner of serial whose files live in deviceDir (extra:
// further description members, with a leading comma; address: on the
// network instead of USB), makes camera a new camera manager, sets it as the
// application's, and waits until it has connected the scanner; the failure
// says what went wrong (ASSERT_TRUE it). A scanner that does not connect
// leaves camera the application's camera manager all the same, for the
// tear-down to clear.
::testing::AssertionResult connectSimScanner(std::unique_ptr<CameraManager>& camera, const std::string& deviceDir,
                                             const std::string& serial, const std::string& extra = std::string(),
                                             const std::string& address = std::string());

} // namespace calibtest
