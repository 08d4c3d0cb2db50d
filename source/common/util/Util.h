#pragma once

// The util library: portable helpers over std::string and std::wstring,
// without Qt.

#include "UtilConfine.h"
#include "UtilConsole.h"
#include "UtilDirectory.h"
#include "UtilFile.h"
#include "UtilModel.h"
#include "UtilNumber.h"
#include "UtilPath.h"
#include "UtilRegistry.h"
#include "UtilText.h"
