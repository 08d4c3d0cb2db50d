#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QList>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class WidgetTitleBar;

namespace nl { class ProjectConvert; }

// Upgrades every project that the previous major version's project index
// lists into a new project under the save path, all at once on the global
// thread pool, behind a modal progress dialog. Checks the free space first,
// lets the user stop the batch (projects already converted stay), and lists
// the projects that could not be converted.
class BatImportProjDialog : public QDialog
{
    Q_OBJECT

public:
    // One old project. Owned by the dialog; a pool thread converts it.
    struct tagConvertInfo
    {
        std::shared_ptr<nl::ProjectConvert> converter;
        QString path;    // the old project's root file, as the index gives it
        QString newName; // written by the converting thread, read after the batch
        std::atomic<int> status{0}; // batchimport::ConvertStatus
        // Set when the batch is stopped; a conversion that has not begun
        // then does not begin.
        const std::atomic<bool>* batchStopped = nullptr;
    };

    // What the batch uses of the system; tests put stand-ins in.
    struct Services
    {
        std::function<std::shared_ptr<nl::ProjectConvert>()> createConverter;
        std::function<qint64(const QString& path)> freeBytes;
        std::function<qint64(const QString& folder)> folderBytes;
        std::function<QStringList()> oldProjects;
    };

    explicit BatImportProjDialog(QWidget* parent = nullptr);
    ~BatImportProjDialog() override;

    // The real services: the project store's converter, the volume's free
    // bytes, the folder size and the previous version's project index.
    static Services defaultServices();
    // Before exec().
    void setServices(const Services& services);

    // Starts the batch 1 ms after the modal loop has begun.
    int exec() override;

    // Stops the batch: no further project starts and the running
    // conversions are asked to end early.
    void stopImport();

    // Status of each old project, in the index's order.
    QVector<int> convertStatuses() const;

    // Converts one project on a pool thread; returns the converter's result.
    static int ConvertFunction(tagConvertInfo* info);

public slots:
    void slotOnClose();
    void slotFinished();
    void slotCanceled();
    void slotResultReadyAt(int index);

    // Escape while the batch runs asks as the close button does.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void startImport();
    bool isRunning() const;
    void waitForConversions();
    void retranslate();

    QVBoxLayout* mainLayout = nullptr;
    WidgetTitleBar* titleBar = nullptr;
    QLabel* tipLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QListWidget* failedList = nullptr;
    QPushButton* okButton = nullptr;
    int shadowWidth = 6;
    QList<tagConvertInfo*> convertInfos;
    QFutureWatcher<int> watcher;
    bool finished = false;

    Services m_services;
    bool m_started = false;          // startImport has run
    bool m_failureView = false;      // the failure list is shown
    std::atomic<bool> m_stopped{false};
};
