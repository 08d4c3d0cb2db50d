#pragma once

#include <QApplication>
#include <QString>
#include <memory>

class CameraManager;
class NlMainWindow;
class ScanManager;

// The one application object of the process. It prepares the process
// (logging, Qt message routing, start banner) and owns the long-lived
// top-level widgets.
class NlApplication : public QApplication
{
    Q_OBJECT

public:
    NlApplication(int& argc, char** argv);
    ~NlApplication() override;

    // Builds and shows the user interface; false when the process must end.
    bool showMainWindow();

    QWidget* mainWindow() const;
    // The one camera manager, made by showMainWindow; null before.
    CameraManager* cameraManager() const;
    // The scan workflow's engine holder, made by showMainWindow right after
    // the camera manager; null before.
    ScanManager* scanManager() const;

    // Configures the logger registry from the configuration: log file
    // "<per-user folder>/logs/nlScan5.log", 5 MiB per file, five kept.
    static void initLogging();
    // Routes Qt's messages to the logger "qDebug".
    static void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    // Per-user folder: first AppConfigLocation entry.
    static QString userFolder();
    static QString logFilePath();

private:
    void writeBanner();

    std::unique_ptr<CameraManager> m_cameraManager;
    std::unique_ptr<ScanManager> m_scanManager;
    std::unique_ptr<NlMainWindow> m_mainWindow;
};
