#pragma once

#include <QHeaderView>

// The frame list's column titles: "名称" over the names, "删除" over the
// delete buttons.
class FrameInfoHorizontalHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit FrameInfoHorizontalHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};
