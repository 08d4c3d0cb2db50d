#pragma once

#include <QHeaderView>

// The project table's header: the check icon for all rows over column 0,
// the titles of name, edit time and size with their sort indicators, and
// the title of the button column.
class ProjectInfoHorizontalHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit ProjectInfoHorizontalHeader(QWidget* parent = nullptr);

    // 0 no row checked, 1 some, 2 all.
    void setCheckState(int state);
    int checkState() const { return m_checkState; }
    int sortColumn() const { return m_sortColumn; }
    int sortOrder() const { return m_sortOrder; }

    // Title of a section (translated); empty for untitled sections.
    static QString sectionTitle(int logicalIndex);

public slots:
    void slotSortIndicatorChanged(int logicalIndex, Qt::SortOrder order);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void changeEvent(QEvent* event) override;

private:
    int m_checkState = 0;
    int m_sortColumn = 3;
    int m_sortOrder = Qt::DescendingOrder;
};
