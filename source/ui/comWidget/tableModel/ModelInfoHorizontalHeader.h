#pragma once

#include <QHeaderView>
#include <QPoint>
#include <QTimer>

// The model table's column titles, the tri-state select-all box above the
// batch column and delayed tooltips on the titles.
class ModelInfoHorizontalHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit ModelInfoHorizontalHeader(QWidget* parent = nullptr);

    // 0 none checked, 1 some, 2 all.
    void setCheckState(int state);
    int checkState() const { return m_checkState; }

    // The tooltip text over a section (translated), empty where none.
    static QString sectionTip(int logicalIndex);

signals:
    void sigSelectedAll(bool checked);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    int m_checkState = 0;
    QTimer m_tipTimer;
    QPoint m_tipPos;
    QString m_tipText;
};
