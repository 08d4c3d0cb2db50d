#pragma once

#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTableView>

#include <functional>
#include <memory>

class CommonDialog;
class GlobalMarkerInfoDelegate;
class QAction;
class QMenu;
class QMenuWidget;

namespace nl {
class ProjectNode;
}

// The table of the global-marker library's marker sets (a
// GlobalMarkerInfoModel): one row per set with its icon, name, a delete
// button and a "more" button whose row menu exports the set's framework,
// scans with it, continues it, renames or deletes it. The project panel
// carries the commands out through the signals below; every signal gives
// the row's guid and its node (a std::shared_ptr<nl::ProjectNode>).
class GlobalMarkerInfoTableView : public QTableView
{
    Q_OBJECT

public:
    // The rows of the row menu, in their order.
    enum MenuRow { ExportFramework, UseFramework, GoOnScan, Rename, Delete, MenuRowCount };

    explicit GlobalMarkerInfoTableView(QWidget* parent = nullptr);
    ~GlobalMarkerInfoTableView() override;

    // Once the model is set: the columns, their widths and the current-row
    // connection.
    void initColumns();

    // Makes the node's row current; when it is already current the row is
    // announced again (sigCurrentChanged).
    void selectNode(const std::shared_ptr<nl::ProjectNode>& node);
    // Makes the row current, or announces it again when it is.
    void selectRowOrNotify(int row);
    // A rename to new from old is taken: not empty, changed, and no row
    // bears the name (letter case ignored; the duplicate dialog says so).
    bool acceptNewName(const QString& oldName, const QString& newName);

    // The node of a row (null outside the table).
    std::shared_ptr<nl::ProjectNode> nodeOfRow(int row) const;

    // Switches the main 3-D view's input off (false) and on (true) around
    // the duplicate-name dialog; the panel that knows the view sets it.
    void setViewInputSwitch(std::function<void(bool)> inputSwitch) { m_viewInput = std::move(inputSwitch); }

    // Remembers the index for the menu's commands and sets its rows'
    // enabled states from the connected scanner and the set's source.
    void prepareMenu(const QModelIndex& index);
    QMenu* rowMenu() const { return m_menu; }
    QAction* menuAction(MenuRow row) const { return m_actions[row]; }
    QMenuWidget* menuRow(MenuRow row) const { return m_rows[row]; }
    QModelIndex menuIndex() const { return m_menuIndex; }
    // The open duplicate-name dialog (null when none).
    CommonDialog* duplicateNameDialog() const { return m_duplicateDialog; }

signals:
    void sigCurrentChanged(QString guid, std::shared_ptr<void> node);
    void sigItemDeleted(QString guid, std::shared_ptr<void> node);
    void sigGoOnScanTriggered(QString guid, std::shared_ptr<void> node);
    void sigUseFrameworkScanTriggered(QString guid, std::shared_ptr<void> node);
    void sigExportTriggered(QString guid, std::shared_ptr<void> node);

public slots:
    void slotItemClicked(const QModelIndex& index, const QPoint& point, const QRect& rect);
    void slotItemDoubleClicked(const QModelIndex& index);
    void slotItemEditerFinsih(const QModelIndex& index, const QString& name);
    void slotCurrentChange(const QModelIndex& current, const QModelIndex& previous);
    void slotMenuExportFrameworkClicked();
    void slotMenuUseFrameworkClicked();
    void slotMenuGoOnScanClicked();
    void slotMenuRenameClicked();
    void slotMenuDeleteClicked();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initMenu();
    void retranslate();
    // The guid and node of the menu's row; false while it is invalid.
    bool menuRecord(QString& guid, std::shared_ptr<void>& node) const;
    void emitCurrent(const QModelIndex& index);

    GlobalMarkerInfoDelegate* m_delegate = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_actions[MenuRowCount] = {};
    QMenuWidget* m_rows[MenuRowCount] = {};
    QPersistentModelIndex m_menuIndex;
    QPointer<CommonDialog> m_duplicateDialog;
    std::function<void(bool)> m_viewInput;
    bool m_initialised = false;
};
