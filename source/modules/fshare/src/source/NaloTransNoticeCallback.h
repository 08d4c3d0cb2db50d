#pragma once

#include "NaloTransNotice.h"

namespace nl {

// The owner's receiver of transfer notices. It runs on the file servers'
// own threads, possibly several at once, never on the thread that started
// the server: it must be thread-safe, return promptly, hand its work to the
// user interface and never stop the server that is notifying it. The
// context is the pointer given to the version 1 server; version 2 passes
// null.
using NaloTransNoticeCallback = void (*)(const NaloTransNotice& notice, void* context);

} // namespace nl
