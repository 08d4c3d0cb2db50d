#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace nl {
class NlTipButton;
}

// One row of a dark- or light-themed menu, placed into a QMenu through
// QWidgetAction: an icon or a check mark, the (elided) text, a shortcut
// text or a sub-menu arrow, and an optional tip button. The owner calls
// enterHover and leaveHover from its event filter.
class QMenuWidget : public QWidget
{
    Q_OBJECT

public:
    QMenuWidget(const QString& name, const QString& text, const QString& shortcut, QWidget* parent = nullptr,
                bool hasIcon = false, bool checkable = false, bool hasSubMenu = false, bool checkOnRight = false,
                bool lightTheme = false, bool hasTip = false);

    void enterHover();
    void leaveHover();
    void setMenuEnabled(bool enabled);
    void setMenuText(const QString& text);
    // Shows or clears the check mark; does nothing on a row without one.
    void setChecked(bool checked);
    void setCheckHidden(bool hidden);
    void setTipContent(const QString& title, const QString& text, const QString& linkText, int width,
                       int positionMode, int offsetX, int offsetY);

    bool isChecked() const { return m_checked; }
    bool isHovered() const { return m_hovered; }
    bool isMenuEnabled() const { return m_enabled; }
    QLabel* markLabel() const { return m_markLabel; }
    QLabel* nameLabel() const { return m_nameLabel; }
    QLabel* shortcutLabel() const { return m_shortcutLabel; }
    QLabel* arrowLabel() const { return m_arrowLabel; }
    nl::NlTipButton* tipButton() const { return m_tipButton; }

    // The style of a label that shows a picture of ":/res/icon/tip/".
    static QString tipPictureStyle(const QString& stem);
    // Longest width of the shown text; longer texts are elided.
    static constexpr int kTextWidth = 170;

private:
    void showText();
    void setRowStyle(const QString& style);
    QString normalRowStyle() const;

    QString m_name;
    QString m_text;
    bool m_checked = false;
    bool m_hovered = false;
    bool m_enabled = true;
    bool m_checkable = false;
    bool m_hasSubMenu = false;
    bool m_hasIcon = false;
    bool m_light = false;
    bool m_hasTip = false;
    QLabel* m_markLabel = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_shortcutLabel = nullptr;
    QLabel* m_arrowLabel = nullptr;
    nl::NlTipButton* m_tipButton = nullptr;
    QWidget* m_inner = nullptr;
};
