#pragma once

#include <QPushButton>

// The normal push button (transparent with a grey outline).
// Its look comes from the application style sheet (type selector NlNormalButton).
class NlNormalButton : public QPushButton
{
    Q_OBJECT

public:
    NlNormalButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);
    NlNormalButton(const QString& text, QWidget* parent = nullptr);
    explicit NlNormalButton(QWidget* parent = nullptr);
};
