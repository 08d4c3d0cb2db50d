#pragma once

#include <QLabel>

// A label with a small close button in its top-right corner.
class CloseClickLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CloseClickLabel(QWidget* parent = nullptr);

signals:
    void sigCloseClicked();
};
