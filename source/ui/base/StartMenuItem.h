#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// One row of a dark context menu: a centred label that turns red while the
// owner reports the cursor over it. It starts with its hover flag set.
class StartMenuItem : public QWidget
{
    Q_OBJECT

public:
    StartMenuItem(const QString& text, bool darkBackground, QWidget* parent = nullptr);

    void setItemEnabled(bool enabled);
    void hoverEnter();
    void hoverLeave();
    void setText(const QString& text);

    bool isHovered() const { return m_hovered; }
    QLabel* label() const { return m_label; }
    QString restingStyle() const;

private:
    QString m_text;
    bool m_itemEnabled = true;
    bool m_hovered = true;
    bool m_dark = false;
    QLabel* m_label = nullptr;
};
