#pragma once

#include <QString>

// What a name typed for a project or a model may be.
namespace namerules {

// The characters a name editor refuses: \ / ? * : " < > |
bool isRefusedCharacter(QChar c);
// A name that stays one plain path component: not empty, not "." or "..",
// none of the refused characters.
bool isAcceptableName(const QString& name);

} // namespace namerules
