#pragma once

#include "CalibStepGuides.h"

#include <QString>

#include <gtest/gtest.h>

namespace steptipstest {

// The laser scanner's guide: its clips lie beside the program.
constexpr int kDeviceType = 16;
constexpr int kStateCode = 13;

class StepTipsTest : public ::testing::Test
{
protected:
    void SetUp() override { fillCalibStepGuides(calibStepGuides()); }

    static const CalibStepGuide& guide() { return calibStepGuideOf(kDeviceType, kStateCode); }
};

} // namespace steptipstest
