/*
 * Tests the characters before the whole name, so a refused character gives Invalid even where the
 * name is also unacceptable.
 */
#include "ProjectNameValidator.h"

#include "NameRules.h"

ProjectNameValidator::ProjectNameValidator(QObject* parent)
    : QValidator(parent)
{
}

QValidator::State ProjectNameValidator::validate(QString& input, int&) const
{
    for (const QChar c : input) {
        if (namerules::isRefusedCharacter(c)) {
            return Invalid;
        }
    }
    return namerules::isAcceptableName(input) ? Acceptable : Intermediate;
}
