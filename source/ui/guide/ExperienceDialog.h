#pragma once

#include "NlDialog.h"

class QLabel;

// The prompt that invites the user to rate the program.
class ExperienceDialog : public NlDialog
{
    Q_OBJECT

public:
    explicit ExperienceDialog(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* m_note = nullptr;
};
