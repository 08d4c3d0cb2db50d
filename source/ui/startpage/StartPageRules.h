#pragma once

#include <QStringList>

namespace startpage {

// The recent list (most recent first) after a path was refused: the path
// moved to the end, the least recent place (added there when missing),
// every other entry in its order.
QStringList moveToEnd(const QStringList& list, const QString& path);

} // namespace startpage
