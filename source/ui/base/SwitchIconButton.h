#pragma once

#include <QPushButton>

class QLabel;

// A text button with a coloured marker dot in front of its text and a side
// bar at its right end; both turn red while "choose" is true.
class SwitchIconButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool choose READ choose WRITE setChoose NOTIFY chooseChanged)

public:
    explicit SwitchIconButton(QWidget* parent = nullptr);

    bool choose() const;
    void setChoose(bool value);

    // The text of the text label; the button's own text stays empty.
    void setText(const QString& text);

signals:
    void chooseChanged();

private:
    void applyLook();

    bool m_choose = false;
    QLabel* m_textLabel = nullptr;
    QLabel* m_markerLabel = nullptr;
    QLabel* m_sideBar = nullptr;
};
