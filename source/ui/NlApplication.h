#pragma once

#include <QApplication>
#include <QString>
#include <memory>

class CameraManager;
class NaloProjectManager;
class NlMainWindow;
class ScanManager;
class SingleInstance;
class StartPageWidget;
class TerminationSignals;

// The one application object of the process. It prepares the process
// (crash handler, logging, Qt message routing, language, look, stay-awake
// request), decides whether it is the first instance, and owns the
// long-lived managers and the top-level widgets.
class NlApplication : public QApplication
{
    Q_OBJECT

public:
    NlApplication(int& argc, char** argv);
    ~NlApplication() override;

    // Hands the command line's file to the running instance when this is a
    // second one (false: the process ends with -100); otherwise builds and
    // shows the user interface and returns true.
    bool showMainWindow();
    // The exit code when showMainWindow returned false: -100 for a second
    // instance, 1 for a command line with an unknown option.
    int exitCodeWithoutWindow() const { return m_exitCode; }

    // The one entry for a project or model path from the command line, a
    // second instance or the recent projects: false when no such file
    // exists. While the start page shows, the start page opens it (and
    // the result is its answer); otherwise sigOpenFile is emitted with the
    // path in native separators and the result is true.
    bool openDocument(const QString& path);

    QWidget* mainWindow() const;
    // The start page, made by showMainWindow; null before.
    StartPageWidget* startPage() const { return m_startPage.get(); }
    // Ties the start page and the main window together: the page's host
    // (the project check, the window shown maximised, the project opened),
    // its new-project and open buttons run the window's commands, and the
    // window's return home shows the page again (the window hides).
    static void connectStartPage(StartPageWidget& page, NlMainWindow& window);
    // Whether the web engine of the start page's local pages can start: not
    // for the root user while the engine's sandbox is on.
    static bool webEngineCanStart();
    // The one camera manager, made by showMainWindow; null before.
    CameraManager* cameraManager() const;
    // The scan workflow's engine holder, made by showMainWindow right after
    // the camera manager; null before.
    ScanManager* scanManager() const;
    std::weak_ptr<ScanManager> scanManagerWeak() const { return m_scanManager; }

    // The two project managers, made by the constructor of the first
    // instance (a second instance makes none): the working project's and the
    // global-marker library's. The current one is the library's in project
    // mode 2, else the working project's.
    NaloProjectManager* workProjectManager() const;
    NaloProjectManager* globalMarkerProjectManager() const;
    NaloProjectManager* currentProjectManager() const;
    // 1: the working project is current; 2: the global-marker library.
    int projectMode() const { return m_projectMode; }
    void setProjectMode(int mode) { m_projectMode = mode; }
    int scanType() const { return m_scanType; }
    void setScanType(int type) { m_scanType = type; }

    // True when this process holds the single-instance lock.
    bool isFirstInstance() const;
    // Gives the single-instance lock up, so that a program started next
    // (a restart) becomes the first instance.
    void releaseSingleInstance();

    // Opens the global-marker library at path in manager, or creates it
    // there when it cannot be opened; false when neither worked.
    static bool openGlobalMarkerLibrary(NaloProjectManager& manager, const QString& path);

    // Configures the logger registry from the configuration: log file
    // "<per-user folder>/logs/nlScan5.log", 5 MiB per file, five kept, sink
    // mask 15; the camera library's log "<per-user folder>/logs/sdk.log";
    // the level read (default 2) is written back to the configuration.
    static void initLogging();
    // Routes Qt's messages to the logger "qDebug".
    static void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    // Per-user folder: first AppConfigLocation entry.
    static QString userFolder();
    static QString logFilePath();

    // The look: the dark style sheet, the rounded tool tips and the fonts in
    // fontFolder (a missing font file is skipped).
    static void applyLook(QApplication& app, const QString& fontFolder);
    // Registers the three font files of folder; the first family of the
    // medium font at 14 pixels becomes the application font. False when the
    // medium font did not load (the application font is then unchanged).
    static bool loadApplicationFonts(const QString& folder);

signals:
    // A project or model file to open (native separators), from the command
    // line or from a second instance.
    void sigOpenFile(QString path);

private:
    void writeBanner();
    // A second instance: hands the first positional argument to the first
    // instance, or tells the user that the program already runs.
    void handOverToFirstInstance(const QStringList& arguments);
    // Stops the scan and every stream before the windows and the managers
    // that hold render resources are freed.
    void stopScanning();
    // Publishes the managers to the views, documents and panels (appctx).
    void registerManagers();
    // Reads the tracking configuration of the scanner that connected and
    // shows the user a notice when it is missing.
    void checkTrackingConfig(const QString& serial);

    std::unique_ptr<SingleInstance> m_singleInstance;
    std::unique_ptr<TerminationSignals> m_termination;
    std::unique_ptr<NlMainWindow> m_mainWindow;
    std::unique_ptr<StartPageWidget> m_startPage;
    std::unique_ptr<CameraManager> m_cameraManager;
    std::shared_ptr<ScanManager> m_scanManager;
    std::unique_ptr<NaloProjectManager> m_workProjectManager;
    std::unique_ptr<NaloProjectManager> m_globalMarkerProjectManager;
    int m_projectMode = 1;
    int m_scanType = 1;
    int m_exitCode = -100;
};
