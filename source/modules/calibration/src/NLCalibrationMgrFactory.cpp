/*
 * Supplies the default engine factory; every call builds a new CalibrationState bound to the given
 * host.
 */
#include "NLCalibrationMgr.h"

#include "CalibrationState.h"

namespace nl {

NLCalibrationMgr::StateFactory NLCalibrationMgr::defaultStateFactory()
{
    return [](CalibrationStateHost& host) -> std::unique_ptr<ICalibrationState> {
        return std::make_unique<CalibrationState>(host);
    };
}

} // namespace nl
