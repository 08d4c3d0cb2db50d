#pragma once

// The automatic turntable scan settings window and the two turntable control
// panels live with their rules in panels/.
#include "panels/PartSetAutoDialog.h"
#include "panels/PartSetDialog.h"
#include "panels/PartSetDialogForHumantable.h"
