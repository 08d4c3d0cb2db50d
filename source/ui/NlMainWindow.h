#pragma once

#include <QMainWindow>

// The main window. Until its panels exist it is an empty frame.
class NlMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit NlMainWindow(QWidget* parent = nullptr);
    ~NlMainWindow() override;

    // The process-wide main window, set while one exists.
    static NlMainWindow* instance();
};
