#pragma once

#include <QRect>
#include <QTableView>

class FrameInfoDelegate;
class FrameInfoHorizontalHeader;

// The frame list's table: one row per frame (column 1 its name, column 2 the
// delete button, column 4 the frame id). A press on a delete button asks for
// the frame's deletion; a release over the rows ends a drag or extended
// selection and asks for the picked frames to be extracted. While replay runs
// the mouse presses and moves do not reach it.
class FrameInfoTableView : public QTableView
{
    Q_OBJECT

public:
    explicit FrameInfoTableView(QWidget* parent = nullptr);

    FrameInfoDelegate* delegate() const { return m_delegate; }
    // Nonzero: mouse presses and moves reach the table.
    void setMouseEnabled(int enabled) { m_mouseEnabled = enabled; }
    int mouseEnabled() const { return m_mouseEnabled; }
    // 0 single- or multi-frame editing (red mark), 1 whole-cloud editing (grey).
    void setDelegateMode(int mode);
    int delegateMode() const;
    // Column widths; the delete column fits its title.
    void setupColumns();
    // Selects the row, then presses it as a click on its name would.
    void selectRowAndPress(int row);
    // Fetches rows until row is loaded; true when any had to be fetched.
    bool ensureRowLoaded(int row);
    // Every frame of the list, loaded or not.
    int frameCount() const;
    // The frame id shown in a row, -1 for a row that is not there.
    int frameIdOfRow(int row) const;

signals:
    void sigItemDeleted(QModelIndex index);
    void sigItemSelected();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void onDelegateClicked(const QModelIndex& index, const QPoint& pos, const QRect& rect);

private:
    void updateDeleteColumnWidth();

    FrameInfoDelegate* m_delegate = nullptr;
    FrameInfoHorizontalHeader* m_header = nullptr;
    QRect m_deleteRect;
    int m_mouseEnabled = 0;
};
