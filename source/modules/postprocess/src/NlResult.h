#pragma once

#include <QMetaType>

namespace nl {

// Result of a post-processing operation: 0 is success, failures are
// 0x0305xxxx. The numbers are fixed; callers outside the module compare
// against them and pass them on as int.
enum NlResult : int
{
    SUCCESS = 0,
    FAILED = 0x3050000,
    PITCH_TOO_SMALL = 0x3050001,
    TARGET_POINT_COUNT_TOO_LARGE = 0x3050002,
    TARGET_TRIANGLE_COUNT_TOO_LARGE = 0x3050003,
    NO_HOLES_DETECTED = 0x3050004,
    MESH_EMPTY = 0x3050005,
    POINT_CLOUD_STL_UNSUPPORTED = 0x3050006,
    UNKNOWN_FILE_SUFFIX = 0x3050007,
    TEXTURE_READ_FAILED = 0x3050009,
    NO_DATA_DETECTED = 0x305000B,
    FILL_HOLES_COLOR_SIZE_MISMATCH = 0x305000C,
    NO_POINTS_EXTRACTED = 0x305000D,
    LOW_OVERLAP = 0x305000F,
    MODEL_COUNT_INVALID = 0x3050010,
    NORMAL_UPDATE_FAILED = 0x3050011,
    REGISTRATION_FAILED = 0x3050012,
    MARKER_COUNT_MISMATCH = 0x3050013,
    DISK_SPACE_LOW = 0x3050014,
};

// Registers NlResult with Qt's meta-type system under the name
// "nl::NlResult" (for queued signals and QVariant); safe to call from any
// thread, any number of times. The handlers' factories call it.
int registerNlResultMetaType();

} // namespace nl

Q_DECLARE_METATYPE(nl::NlResult)
