#pragma once

#include <QPushButton>

// The accent push button (filled red) for the default or confirming action.
// Its look comes from the application style sheet (type selector NlDefaultButton).
class NlDefaultButton : public QPushButton
{
    Q_OBJECT

public:
    NlDefaultButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);
    NlDefaultButton(const QString& text, QWidget* parent = nullptr);
    explicit NlDefaultButton(QWidget* parent = nullptr);
};
