#include "StartPageRules.h"

namespace startpage {

QStringList moveToEnd(const QStringList& list, const QString& path)
{
    QStringList out;
    for (const QString& entry : list) {
        if (entry != path) {
            out.append(entry);
        }
    }
    out.append(path);
    return out;
}

} // namespace startpage
