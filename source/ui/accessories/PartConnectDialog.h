#pragma once

// The connect dialog lives with its list rows in dialogs/.
#include "dialogs/PartConnectDialog.h"
