#pragma once

#include <functional>

class NaloProjectManager;

// How a table finds a project manager when it needs one. The defaults ask
// the application object each time (null outside the program).
using ProjectManagerLookup = std::function<NaloProjectManager*()>;

ProjectManagerLookup currentProjectManagerLookup();
ProjectManagerLookup globalMarkerProjectManagerLookup();
