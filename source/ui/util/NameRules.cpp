/*
 * Decides whether a typed name can serve as a single path component, testing each character
 * against one fixed set and stopping at the first refused.
 */
#include "NameRules.h"

namespace namerules {

bool isRefusedCharacter(QChar c)
{
    static const QString refused = QStringLiteral("\\/?*:\"<>|");
    return refused.contains(c);
}

bool isAcceptableName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    for (const QChar c : name) {
        if (isRefusedCharacter(c)) {
            return false;
        }
    }
    return true;
}

} // namespace namerules
