#pragma once

namespace AS {

// Orientation of a scanner's sensor about its viewing axis, passed around as
// a 32-bit int. 0 is upright; 1, 2 and 3 turn the sensor by 90, 180 and 270
// degrees; -1 means "not recorded" and counts as upright. The series that
// hold their sensor upside down use 4 and 5: their frames turn into axes
// with y up and the sensor looking along -z
// (FrameFileConversion::SensorRotateMatrix).
enum SensorCoordRotate : int
{
    SENSOR_COORD_ROTATE_NONE = -1,
    SENSOR_COORD_ROTATE_0 = 0,
    SENSOR_COORD_ROTATE_90 = 1,
    SENSOR_COORD_ROTATE_180 = 2,
    SENSOR_COORD_ROTATE_270 = 3,
    SENSOR_COORD_ROTATE_CODE_4 = 4,
    SENSOR_COORD_ROTATE_CODE_5 = 5,
};

} // namespace AS
