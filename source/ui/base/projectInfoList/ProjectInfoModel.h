#pragma once

#include "ProjectInfo.h"

#include <QAbstractListModel>
#include <QSet>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace nl {
class NaloProject;
class ProjectNode;
} // namespace nl

// The recent projects of the start page, one row per project of the recent
// list, shown by the project grid and the project table.
//
// The cheap fields (name, edit time, demo state) are read on the GUI thread
// when the list is rebuilt. Size and preview are computed on the model's own
// pool (at most 4 threads) for the visible rows only. A pool task never
// touches the rows: it works on what it was given, hands its result back to
// the GUI thread keyed by the project's path, and the GUI thread stores it
// in the row with that path (wherever it is by then) and announces the
// change with dataChanged. Rows are inserted, removed and changed on the GUI
// thread alone, always announced; a subclass that fills the rows itself does
// the same (inside beginResetModel/endResetModel).
//
// Columns under Qt::DisplayRole: 0 checked, 1 preview (read) / previewPath
// (write), 2 name, 3 editTime, 4 size, 6 project, 9 path. Qt::UserRole gives
// and takes the whole nlPrj::ProjectInfo. setData announces nothing: the
// caller repaints its views.
class ProjectInfoModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int kMaxVisibleRows = 99;
    static constexpr int kColumnCount = 10;
    static constexpr int kPreviewWidth = 170;
    static constexpr int kPoolThreads = 4;

    enum Column
    {
        CheckColumn = 0,
        PreviewColumn = 1,
        NameColumn = 2,
        EditTimeColumn = 3,
        SizeColumn = 4,
        ButtonColumn = 5,
        ProjectColumn = 6,
        PathColumn = 9,
    };

    explicit ProjectInfoModel(QObject* parent = nullptr);
    ~ProjectInfoModel() override;

    ProjectInfoModel(const ProjectInfoModel&) = delete;
    ProjectInfoModel& operator=(const ProjectInfoModel&) = delete;

    // Rebuilds every row from the recent-project list, sorts newest first
    // and starts the size and preview tasks of the visible rows.
    virtual void initPrjData();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The table header's titles (the header paints its own; accessibility
    // tools read these).
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Column 2 by name, 3 by edit time, 4 by size; a stable sort of every
    // row (hidden ones too). Then starts the missing size and preview tasks
    // of the visible rows.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // A recent project that opens but holds no scan yet: it gets no row
    // (it is listed once it holds one), and its recent entry stays.
    struct UnscannedProject
    {
        QString name;
        QString path; // root file, as the recent list names it
        bool operator==(const UnscannedProject& o) const { return name == o.name && path == o.path; }
    };
    // The recent projects without a scan, in path order, as the last
    // rebuild or refreshUnscanned found them.
    QList<UnscannedProject> unscannedProjects() const { return m_unscanned; }
    // Looks again at the recent entries that have no row (a project made
    // since, or one that got its first scan); unscannedChanged when the
    // list differs.
    void refreshUnscanned();

    // Background tasks started and not yet applied on the GUI thread.
    int pendingTasks() const { return m_pendingTasks; }

    // Where initPrjData finds the sender of
    // sigSave(std::shared_ptr<nl::ProjectNode>): the application's current
    // project manager. The application installs the lookup; without one (or
    // when it answers null) saved projects are not followed. The main
    // window's sigDocumentImported(QString) is found through the
    // application context.
    static void setSaveNoticeSource(std::function<QObject*()> source);

signals:
    void unscannedChanged();

public slots:
    // A project was saved: refresh its row in the background, or add it
    // when the recent list names it and no row shows it yet.
    void slotItemDataChanged(std::shared_ptr<nl::ProjectNode> node);
    // A project file was imported at path: add a row for it.
    void slotItemImported(QString path);

protected:
    // Adds a row for an opened project (GUI thread); returns its index.
    int appendProjectInfo(const QString& path, const std::shared_ptr<nl::NaloProject>& project);
    // Opens every project of the recent list into rows (inside a reset).
    void loadRecentProjects();
    // Start the size or preview task of a row on the pool.
    void calcProjectSize(int row);
    void loadProjectPreview(int row);
    // Re-reads a row's project in the background.
    void updateProjectInfo(int row);
    // Adds, in the background, the recent project whose root file lies
    // directly in folder.
    void appendRecentProject(const QString& folder);
    // Starts the size and preview tasks a visible row still lacks.
    void startMissingTasks(int row);
    // Index of the first row whose path is path, or -1.
    int rowOfPath(const QString& path) const;

    // The demo marker ".demo" beside a root project file: its JSON object,
    // or false when the file is missing, unreadable or not a JSON object.
    static bool readDemoFile(const QString& projectPath, QJsonObject* document);
    // Rewrites the marker (indented JSON) in one atomic replace.
    static bool writeDemoFile(const QString& projectPath, const QJsonObject& document);
    // Path of the marker beside a root project file, native separators.
    static QString demoFilePath(const QString& projectPath);

    // Every listed project (may hold more than the visible 99).
    QList<nlPrj::ProjectInfo> m_projectInfos;
    // Held while rows are written and while slotItemDataChanged searches.
    // Non-recursive: never taken around begin*/end* announcements.
    mutable QMutex m_mutex;
    QThreadPool m_threadPool;

private:
    struct UpdateResult;

    void applySize(const QString& path, qint64 size);
    void applyPreview(const QString& path, const QString& previewPath, const QImage& image);
    void applyUpdate(const UpdateResult& result);
    void removeRowAt(int row);
    void announceRow(int row);
    void taskDone() { --m_pendingTasks; }

    QList<UnscannedProject> m_unscanned;
    int m_visibleCap = kMaxVisibleRows;
    int m_pendingTasks = 0;
    bool m_resetting = false;
    // Paths whose size or preview task is on its way, so that a sort does
    // not start a second one.
    QSet<QString> m_sizeInFlight;
    QSet<QString> m_previewInFlight;
};
