#pragma once

namespace nl {

// Sends OpenSceneGraph's notices to the program's log (logger "osg") instead
// of standard error, mapping OSG's severities onto log levels. Call once at
// start-up on the main thread, before the first view is made; later calls
// change nothing.
void installOsgNotifyHandler();

// The log level (0 trace ... 5 critical) of an OSG notify severity.
int osgSeverityLogLevel(int severity);

} // namespace nl
