#pragma once

#include "MarkPool.h"
#include "MarkerFramework.h"

// The view's marker record of a scan's marker list: its kind and each
// marker's id, position and normal.
nl::MarkRecord markRecordOf(const nl::MarkerFramework& markers);
