#pragma once

#include <QIcon>
#include <QPoint>
#include <QWidget>

class QPushButton;

// A split button: a control button that runs the current action and a small
// arrow button beside (orientation 0) or below it (orientation 1) that
// reports where a drop-down should open.
class ComboBoxButton : public QWidget
{
    Q_OBJECT

public:
    explicit ComboBoxButton(int orientation, QWidget* parent = nullptr);

    void setCombination(bool combined);
    void setEnable(bool enabled);
    void setComboEnable(bool enabled);
    void setCtrlIcons(const QIcon& enabled, const QIcon& disabled);
    void setCtrlIconSize(const QSize& size);
    void setCtrlSize(int w, int h);
    void setComboSize(int w, int h);
    void setComboToolTip(const QString& tip);

    QPushButton* ctrlButton() const { return m_ctrl; }
    QPushButton* comboButton() const { return m_combo; }

    // Global point where the drop-down opens for a release at `pos` inside
    // the arrow with the cursor at `cursor`; false for an unknown orientation.
    static bool dropDownPoint(int orientation, const QPoint& pos, const QPoint& cursor, const QSize& arrow,
                              int widgetWidth, QPoint* point);

signals:
    void sigCtrlBtnClicked();
    void sigArrowBtnClicked(QPoint globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* m_ctrl = nullptr;
    QWidget* m_holder = nullptr;
    QPushButton* m_combo = nullptr;
    int m_orientation = 0;
    QIcon m_enabledIcon;
    QIcon m_disabledIcon;
    bool m_combination = true;
};
