#pragma once

#include "CalibrationPageBase.h"

// Base of the pages of a tracker calibration. The tracker calibration has
// no pages yet; the class marks where they belong.
class CalibrationTrackerPageBase : public CalibrationPageBase
{
    Q_OBJECT

public:
    using CalibrationPageBase::CalibrationPageBase;
};
