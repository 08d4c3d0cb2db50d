// The accessory windows' library keeps its own headers, which forward to the
// connect dialog and the turntable windows; this unit keeps it a library of
// its own.
#include "PartSetDialogs.h"
