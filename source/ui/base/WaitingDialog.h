#pragma once

#include <QDialog>

// A borderless spinner with an optional text, shown while the GUI thread
// waits for short work. It keeps QDialog's keys (Escape rejects it).
class WaitingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit WaitingDialog(QWidget* parent = nullptr, const QString& text = QString());
    ~WaitingDialog() override;

private:
    QString m_text;
};
