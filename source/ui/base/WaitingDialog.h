#pragma once

#include <QDialog>

// A borderless spinner with an optional text, shown while the GUI thread
// waits for short work. It keeps QDialog's keys (Escape rejects it). Its
// background is see-through; where nothing blends it with what lies below
// (X11 without a compositing manager), the spinner sits on the dark look's
// darkest panel colour instead of a black box.
class WaitingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit WaitingDialog(QWidget* parent = nullptr, const QString& text = QString());
    ~WaitingDialog() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
