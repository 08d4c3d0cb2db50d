#pragma once

#include "LogRecord.h"

// The model importer's log lines carry one source name, whichever of its
// files they come from.
#define NL_MODELIOER_LOG(level) LogRecord((level), "ModelIOerConcrete.cpp", __LINE__)
#define NL_MODELIOER_DEBUG NL_MODELIOER_LOG(1)
#define NL_MODELIOER_INFO NL_MODELIOER_LOG(2)
#define NL_MODELIOER_WARN NL_MODELIOER_LOG(3)
