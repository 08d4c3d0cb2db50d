#include "FrameStandIns.h"
