#pragma once

#include <QModelIndex>
#include <QPoint>
#include <QTableView>
#include <QTimer>
#include <QVector>

class ProjectInfoHorizontalHeader;
class ProjectInfoListDelegate;

// The list form of the recent projects: one project per row, with the
// header and the row painter of its own. Turns presses into row signals,
// relays double clicks, shows a tooltip over the action columns after the
// mouse rested 500 ms, and keeps the header's sort indicator and the
// model's order in step.
class ProjectInfoTableView : public QTableView
{
    Q_OBJECT

public:
    explicit ProjectInfoTableView(QWidget* parent = nullptr);

    // Column widths, hidden columns and the model connection; call once
    // after setModel.
    void setupColumns();
    // 0 no row checked, 1 some, 2 all.
    void setCheckState(int state);
    // Sorts the model by the header's indicator (section 0 means column 3).
    void sortBySortIndicator();

    ProjectInfoListDelegate* listDelegate() const { return m_delegate; }
    ProjectInfoHorizontalHeader* projectHeader() const { return m_header; }

signals:
    void sigItemCheckboxClicked(QModelIndex index);
    void sigItemMoreBtnClicked(QModelIndex index);
    void sigItemNameChanged(QModelIndex index, QString name);
    void sigItemDoubleClicked(QModelIndex index);
    void sigAllItemCheckboxClicked();
    void sigItemDownloadClicked(QModelIndex index);
    void sigItemDeleteBtnClicked(QModelIndex index);

public slots:
    void slotHeaderViewSectionClicked(int section);
    void slotItemClicked(QModelIndex index);
    void slotItemCheckboxClicked(QModelIndex index);
    void slotItemMoreBtnClicked(QModelIndex index);
    void slotModelDataChanged(QModelIndex topLeft, QModelIndex bottomRight, QVector<int> roles);
    void slotItemEditFinished(QModelIndex index, QString name);
    void slotItemMouseHovered(QPoint globalPos, int column, bool needsDownload);
    void slotToolTipTimerTimeout();

private:
    ProjectInfoListDelegate* m_delegate = nullptr;
    ProjectInfoHorizontalHeader* m_header = nullptr;
    QTimer m_toolTipTimer;
    QPoint m_hoverPos;
    int m_hoverColumn = 0;
    bool m_hoverNeedsDownload = false;
    bool m_moreMenuBusy = false;
};
