// Precompiled for every target of the project (see naloscan_precompile in
// cmake/NaloScanTargets.cmake):
// the standard headers that most translation units include anyway.
// Only headers from outside the project belong here, never logic.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// The logging library's public header includes spdlog; targets that use it
// see SPDLOG_COMPILED_LIB among their definitions.
#if defined(SPDLOG_COMPILED_LIB)
#include <spdlog/logger.h>
#endif
