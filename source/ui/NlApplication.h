#pragma once

#include <QApplication>
#include <QString>
#include <memory>

class CameraManager;
class NaloProjectManager;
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

    // The two project managers, made by the constructor: the working
    // project's and the global-marker library's. The current one is the
    // library's in project mode 2, else the working project's.
    NaloProjectManager* workProjectManager() const;
    NaloProjectManager* globalMarkerProjectManager() const;
    NaloProjectManager* currentProjectManager() const;
    // 1: the working project is current; 2: the global-marker library.
    int projectMode() const { return m_projectMode; }
    void setProjectMode(int mode) { m_projectMode = mode; }

    // Opens the global-marker library at path in manager, or creates it
    // there when it cannot be opened; false when neither worked.
    static bool openGlobalMarkerLibrary(NaloProjectManager& manager, const QString& path);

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
    // Reads the tracking configuration of the scanner that connected and
    // shows the user a notice when it is missing.
    void checkTrackingConfig(const QString& serial);

    std::unique_ptr<NaloProjectManager> m_workProjectManager;
    std::unique_ptr<NaloProjectManager> m_globalMarkerProjectManager;
    int m_projectMode = 1;
    std::unique_ptr<CameraManager> m_cameraManager;
    std::unique_ptr<ScanManager> m_scanManager;
    std::unique_ptr<NlMainWindow> m_mainWindow;
};
