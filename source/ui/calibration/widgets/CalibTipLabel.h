#pragma once

#include <QWidget>

class QLabel;

// The instruction text of a calibration page, wrapped to the widget's width:
// between words, or between characters for Chinese, Korean and Japanese.
class CalibTipLabel : public QWidget
{
    Q_OBJECT

public:
    explicit CalibTipLabel(QWidget* parent = nullptr);

    // Wraps each line of text at the widget's current width and shows it;
    // an empty text hides it.
    void setTipText(const QString& text);
    QString wrapText(const QString& paragraph) const;

    QLabel* infoLabel() const { return m_infoLabel; }
    bool wrapsAtSpaces() const { return m_wrapAtSpaces; }

private:
    bool m_wrapAtSpaces = true;
    QLabel* m_infoLabel = nullptr;
};
