#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class QAction;

// The main window. Until its panels exist it is an empty frame.
class NlMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit NlMainWindow(QWidget* parent = nullptr);
    ~NlMainWindow() override;

    // The process-wide main window, set while one exists.
    static NlMainWindow* instance();

    // The window's actions by id (201 ... 321, 1003). The registry of the
    // actions fills the map; a missing or destroyed action reads as null.
    QAction* action(int id) const;
    void setAction(int id, QAction* action);

private:
    QHash<int, QPointer<QAction>> m_actions;
};
