/*
 * Builds the JSON description of a simulated device by streaming its members into fixed text in
 * one pass.
 */
#include "SimDeviceText.h"

#include <sstream>

namespace nltest {

std::string SimDeviceText::text() const
{
    std::ostringstream s;
    s << "{\"serial\": \"" << serial << "\", \"accessKey\": \"" << key << "\", \"address\": \"" << address
      << "\", \"firmware\": \"" << firmware << "\", \"online\": " << (online ? "true" : "false");
    if (recovery) {
        s << ", \"recoveryMode\": true";
    }
    if (noise > 0.0) {
        s << ", \"depthNoise\": " << noise;
    }
    // Streams and scene go in unquoted because they already hold JSON; extra lands right before
    // the closing brace, hence its leading comma.
    s << ", \"depthRange\": [100, 1500], \"gyro\": {\"present\": " << (gyro ? "true" : "false")
      << ", \"version\": 2}, \"streams\": {\"depth\": " << depthStreams << ", \"colour\": " << colourStreams
      << "}, \"timing\": {\"restartMs\": 50, \"imuCalibrationMs\": 100, \"upgradeMs\": 400}"
      << ", \"scene\": " << scene << extra << "}";
    return s.str();
}

} // namespace nltest
