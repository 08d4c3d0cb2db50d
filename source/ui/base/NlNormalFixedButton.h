#pragma once

#include <QPushButton>

// The compact normal push button (grey outline on #3A3A3A, 10 px side padding).
// Its look comes from the application style sheet (type selector NlNormalFixedButton).
class NlNormalFixedButton : public QPushButton
{
    Q_OBJECT

public:
    NlNormalFixedButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);
    NlNormalFixedButton(const QString& text, QWidget* parent = nullptr);
    explicit NlNormalFixedButton(QWidget* parent = nullptr);
};
