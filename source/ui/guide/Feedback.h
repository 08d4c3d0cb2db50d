#pragma once

#include "NlDialog.h"

class QLabel;

// The feedback dialog (Help menu). Sending mail arrives later; until then
// it tells the user where feedback goes.
class Feedback : public NlDialog
{
    Q_OBJECT

public:
    explicit Feedback(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* m_note = nullptr;
};
