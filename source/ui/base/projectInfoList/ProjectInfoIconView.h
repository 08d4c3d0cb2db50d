#pragma once

#include <QListView>
#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QTimer>

class ProjectInfoIconDelegate;

// The start page's grid of recent projects: one card per project, painted
// by ProjectInfoIconDelegate. Turns the delegate's presses into card
// signals, shares the spare width among the cards on resize and shows a
// tooltip over the card's buttons after the mouse rested 500 ms.
class ProjectInfoIconView : public QListView
{
    Q_OBJECT

public:
    explicit ProjectInfoIconView(QWidget* parent = nullptr);

    void setHideMoreBtn(bool hide);
    void setHideDeleteBtn(bool hide);

    ProjectInfoIconDelegate* iconDelegate() const { return m_delegate; }
    int itemWidth() const { return m_itemWidth; }
    int itemHeight() const { return m_itemHeight; }
    int itemSpacing() const { return m_itemSpacing; }

signals:
    void sigItemCheckboxClicked(QModelIndex index);
    void sigItemDeleteBtnClicked(QModelIndex index);
    void sigItemMoreBtnClicked(QModelIndex index);
    void sigItemDoubleClicked(QModelIndex index);
    void sigItemNameChanged(QModelIndex index, QString name);
    void sigItemDownloadClicked(QModelIndex index);

public slots:
    virtual void slotItemMousePressed(QModelIndex index, QRect rect, int area);
    virtual void slotItemMouseReleased(QModelIndex index);
    virtual void slotItemEditFinished(QModelIndex index, QString name);
    virtual void slotItemMouseHovered(QRect itemRect, QPoint globalPos, bool needsDownload);
    virtual void slotToolTipTimerTimeout();

protected:
    // For grids with a delegate of their own (derived from the card
    // delegate): the view installs it and connects it as its own.
    ProjectInfoIconView(QWidget* parent, ProjectInfoIconDelegate* delegate);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    ProjectInfoIconDelegate* m_delegate = nullptr;
    int m_itemWidth;
    int m_itemHeight;
    float m_itemAspect;
    int m_itemSpacing;
    QTimer m_toolTipTimer;
    QRect m_hoverRect;
    QPoint m_hoverPos;
    bool m_hoverNeedsDownload = false;
    bool m_moreMenuBusy = false;

private:
    void setUp();
};
