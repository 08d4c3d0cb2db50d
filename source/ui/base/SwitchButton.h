#pragma once

#include <QPushButton>

// A two-state push button. The state is the Qt property "choose", which the
// style sheet reads ([choose="true"] / [choose="false"]). A click does not
// change it: the owner decides.
class SwitchButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool choose READ choose WRITE setChoose NOTIFY chooseChanged)

public:
    explicit SwitchButton(QWidget* parent = nullptr);

    bool choose() const;

    // A change emits chooseChanged() once and re-applies the style so that
    // property selectors take effect at once; the value already held does
    // nothing.
    void setChoose(bool value);

signals:
    void chooseChanged();

private:
    bool m_choose = false;
};
