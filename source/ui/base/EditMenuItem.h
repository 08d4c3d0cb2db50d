#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A text-only menu row with hover, enabled and selected looks. It starts
// with its hover flag set: the first enterHover changes nothing until a
// leaveHover has been made.
class EditMenuItem : public QWidget
{
    Q_OBJECT

public:
    EditMenuItem(const QString& text, bool dark, QWidget* parent = nullptr);

    void enterHover();
    void leaveHover();
    void setItemEnabled(bool enabled);
    void setText(const QString& text);
    virtual void setSelectedStyle();

    bool isHovered() const { return m_hovered; }
    QLabel* label() const { return m_label; }

private:
    QString leaveStyle() const;

    QString m_text;
    bool m_enabled = true;
    bool m_hovered = true;
    bool m_dark = false;
    QLabel* m_label = nullptr;
};
