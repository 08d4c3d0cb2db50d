// Precompiled for the test executables and their support libraries.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
