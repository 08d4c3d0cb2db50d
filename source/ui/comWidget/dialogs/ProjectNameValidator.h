#pragma once

#include <QValidator>

// Refuses typing the characters of namerules::isRefusedCharacter; an empty
// text, "." and ".." are intermediate (typing may go on, not acceptable).
class ProjectNameValidator : public QValidator
{
    Q_OBJECT

public:
    explicit ProjectNameValidator(QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
};
