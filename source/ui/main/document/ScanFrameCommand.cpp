/*
 * Looks up rows of the frame table by the frame index shown in column 4, with one linear pass for
 * each search.
 */
#include "ScanFrameCommand.h"

#include <QAbstractItemModel>

namespace {

int frameAt(const QAbstractItemModel* model, int row)
{
    return model->index(row, 4).data(Qt::DisplayRole).toInt();
}

} // namespace

int ScanFrameCommand::rowOfFrame(const QAbstractItemModel* model, int frameIndex)
{
    if (model == nullptr) {
        return -1;
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        if (frameAt(model, row) == frameIndex) {
            return row;
        }
    }
    return -1;
}

int ScanFrameCommand::rowForFrame(const QAbstractItemModel* model, int frameIndex)
{
    if (model == nullptr) {
        return 0;
    }
    const int rows = model->rowCount();
    // Only the two end rows decide the direction, so the answer holds for a table sorted by frame
    // index. With rows 9, 6, 2 the order is descending and frame 4 goes to row 2, before the 2.
    const bool descending = rows > 1 && frameAt(model, 0) > frameAt(model, rows - 1);
    for (int row = 0; row < rows; ++row) {
        const int here = frameAt(model, row);
        if (descending ? here < frameIndex : here > frameIndex) {
            return row;
        }
    }
    return rows;
}
