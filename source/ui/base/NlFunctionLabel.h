#pragma once

#include <QWidget>

class QLabel;

// A caption strip above a group of function items.
class NlFunctionLabel : public QWidget
{
    Q_OBJECT

public:
    explicit NlFunctionLabel(const QString& text);

    void setText(const QString& text);
    QLabel* caption() const { return m_caption; }

private:
    QLabel* m_caption = nullptr;
};
