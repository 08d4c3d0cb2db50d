#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class SwitchButton;

// Title bar of NlDialog: a title label and the title buttons chosen by
// window-flag bits (help, minimise, maximise, close), standing left to right
// in that order at the right end. A rebuild deletes the old buttons.
class NlTitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit NlTitleBar(QWidget* parent = nullptr);
    ~NlTitleBar() override;

    // Rebuilds the buttons from the flags; flags 0 or flags with
    // Qt::FramelessWindowHint hide the whole bar.
    void setButtons(Qt::WindowFlags buttons);
    Qt::WindowFlags buttons() const;

    void setTitle(const QString& title);
    void setButtonSize(int w, int h);

    // Flips the "choose" state of the maximise button, if there is one.
    void toggleMaximizeButton();

signals:
    void sigHelp();
    void sigMinimize();
    void sigMaximize();
    void sigClose();

private:
    QLabel* m_titleLabel = nullptr;
    QHBoxLayout* m_layout = nullptr;
    Qt::WindowFlags m_buttons;
    SwitchButton* m_maxButton = nullptr;
    QList<QWidget*> m_buttonList;
};
