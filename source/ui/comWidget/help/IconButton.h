#pragma once

#include <QWidget>

class QLabel;

// A clickable row of a small picture and a text; text colour and picture
// change under the mouse. sigClicked() on every left release.
class IconButton : public QWidget
{
    Q_OBJECT

public:
    // name: base of the children's object names ("<name>Label",
    // "<name>Icon"). The third colour and picture are kept for owners that
    // restyle the button; no state of the button uses them.
    IconButton(const QString& name, const QString& text, const QString& normalColour, const QString& hoverColour,
               const QString& thirdColour, const QString& normalIcon, const QString& hoverIcon,
               const QString& thirdIcon, QWidget* parent = nullptr, bool iconFirst = true);

    void setIconSize(int edge);
    void setFontSize(int px);
    void setText(const QString& text);
    void setUnderline(bool underline);

    QLabel* textLabel() const { return m_textLabel; }
    QLabel* iconLabel() const { return m_iconLabel; }

    // The style sheets the button gives its labels.
    static QString textStyle(const QString& colour, int px, bool underline);
    static QString iconStyle(const QString& iconPath);

signals:
    void sigClicked();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyLook(const QString& colour, const QString& icon);

    int m_size = 23;
    QString m_name;
    QString m_text;
    QString m_normalColour;
    QString m_hoverColour;
    QString m_thirdColour;
    QString m_normalIcon;
    QString m_hoverIcon;
    QString m_thirdIcon;
    QLabel* m_textLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
    bool m_underline = false;
};
