#pragma once

#include "EditPageBase.h"

// The page of an operation whose own page is not built yet: the frame with
// that operation's title and icon, no parameters and no operation.
class BlankEditPage : public EditPageBase
{
    Q_OBJECT

public:
    // actionId: the operation's action (700-712).
    BlankEditPage(NaloFrame* frame, QWidget* parent, int actionId);

    int actionId() const { return m_actionId; }

    // The icon file of the operation's page; empty for another action.
    static QString iconFile(int actionId);
    // The help page topic of the operation; empty when it has none.
    static QString helpTopic(int actionId);

protected:
    void retranslatePage() override;

private:
    int m_actionId = 0;
};
