#pragma once

#include <QPushButton>

// The compact accent push button (#E64545 reds, 10 px side padding).
// Its look comes from the application style sheet (type selector NlDefaultFixedButton).
class NlDefaultFixedButton : public QPushButton
{
    Q_OBJECT

public:
    NlDefaultFixedButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);
    NlDefaultFixedButton(const QString& text, QWidget* parent = nullptr);
    explicit NlDefaultFixedButton(QWidget* parent = nullptr);
};
