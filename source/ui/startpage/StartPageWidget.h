#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The start page: a top-level window with the recent projects and the
// buttons for a new and an existing project. It brings up the main window
// when a project is to be opened; the main window is reached only through
// the host it is given.
class StartPageWidget : public QWidget
{
    Q_OBJECT

public:
    // What the start page needs of the main window.
    struct Host
    {
        // The project check; false refuses the path (it reports why itself).
        std::function<bool(const QString& path)> checkProjectOpenable;
        // Shows the main window maximised.
        std::function<void()> showMainWindow;
        // Hides it again when the project it came up for did not open.
        std::function<void()> hideMainWindow;
        // Opens the project in the main window; false when that fails.
        std::function<bool(const QString& path)> openProject;
    };

    explicit StartPageWidget(QWidget* parent = nullptr);
    ~StartPageWidget() override;

    void setHost(Host host) { m_host = std::move(host); }

    // Acts only while the page is visible and no modal window is open:
    // a path that fails the check goes to the end of the recent list; one
    // that passes brings up the main window, hides the page and is opened
    // 100 ms later (back to the page, the main window hidden, when that
    // fails). Always false.
    bool openDocument(const QString& path);

    // Fills the recent list again from the configuration.
    void refreshRecentProjects();
    QListWidget* recentList() const { return m_recent; }

public slots:
    // The main window returned to the start page.
    void slotReturnStartHome(bool flag);
    // The main window closed its USB notice.
    void slotCloseUsbToast();

signals:
    void sigNewProject();
    void sigOpenProject();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void onRecentActivated(QListWidgetItem* item);

    Host m_host;
    QLabel* m_title = nullptr;
    QLabel* m_recentTitle = nullptr;
    QListWidget* m_recent = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_openButton = nullptr;
};
