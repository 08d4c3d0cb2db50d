#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

// A transparent row of up to four short status texts separated by " | ".
class WidgetStateBar : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetStateBar(QWidget* parent = nullptr);

    void setFirstText(const QString& text);
    void setSecondText(const QString& text);
    void setThirdText(const QString& text);
    void setRightText(const QString& text);

    QLabel* label(int index) const; // 0 first, 1 second, 2 third, 3 right

    // What a second or third label shows for a text.
    static QString separatedText(const QString& text);

private:
    QHBoxLayout* m_layout = nullptr;
    QLabel* m_first = nullptr;
    QLabel* m_second = nullptr;
    QLabel* m_third = nullptr;
    QLabel* m_right = nullptr;
};
