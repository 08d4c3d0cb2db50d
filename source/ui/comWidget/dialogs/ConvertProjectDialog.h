#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QString>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class WidgetTitleBar;
struct ConvertJob;

// Converts one project of the previous major version ("<name>.kxprj") into
// a new project folder "<projects folder>/<name>/<name>.nalo" while a small
// modal window shows the progress. exec() returns Accepted only after a
// successful conversion; newProjectFile names the new root file as soon as
// the conversion starts (the caller opens it only when exec() accepted).
// Escape and the title-bar close ask whether to cancel. The dialog may be
// destroyed at any time after exec() returns: it waits for its task.
class ConvertProjectDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConvertProjectDialog(QWidget* parent = nullptr);
    ~ConvertProjectDialog() override;

    // Set by the caller before exec().
    QString oldProjectFile;
    // The new root file, written when the conversion starts.
    QString newProjectFile;

    // Checks the name and the free space, makes the target folder and starts
    // the conversion on the global thread pool.
    void startConversion();
    bool isConverting() const;

public slots:
    int exec() override;
    void slotOnClose();
    void slotFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fail();

    QVBoxLayout* m_mainLayout = nullptr;
    WidgetTitleBar* m_titleBar = nullptr;
    QLabel* m_tipLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_okButton = nullptr;
    int m_shadowWidth = 6;
    std::shared_ptr<ConvertJob> m_job;
    QFutureWatcher<unsigned int> m_watcher;
    int m_progressTimer = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_cancelled = false;
    bool m_asking = false;
};
