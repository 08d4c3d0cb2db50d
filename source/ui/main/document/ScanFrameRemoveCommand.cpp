#include "ScanFrameRemoveCommand.h"

#include "AppContext.h"
#include "DocumentTypes.h"
#include "NlToast.h"
#include "ScanDocument.h"

#include "LogRecord.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QObject>

#include <algorithm>

namespace {

// The toasts of the frame table sit on the main window's work area; without a
// main window (tools, tests) on the table's own window.
QWidget* toastParent(QAbstractItemView* view)
{
    if (QWidget* window = appctx::mainWindow()) {
        return window;
    }
    return view ? view->window() : nullptr;
}

} // namespace

ScanFrameRemoveCommand::ScanFrameRemoveCommand(ScanDocument* document, QAbstractItemView* view,
                                               QAbstractItemModel* model, QList<int> rows, QUndoCommand* parent)
    : ScanFrameCommand(parent)
    , m_document(document)
    , m_model(model)
    , m_view(view)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (!m_model) {
        return;
    }
    const int rowCount = m_model->rowCount();
    for (int row : rows) {
        // A row that is not in the table names no frame: reading it would
        // give frame 0 and remove a frame nobody chose.
        if (row < 0 || row >= rowCount) {
            NL_WARN << "[frame] frame removal ignores row " << row << " of " << rowCount;
            continue;
        }
        m_rows.append(row);
        // Read as shown: a frame table may answer the display role only.
        m_frameIndices.append(m_model->index(row, 4).data(Qt::DisplayRole).toInt());
        m_labels.append(m_model->index(row, 1).data(Qt::DisplayRole));
    }
}

void ScanFrameRemoveCommand::redo()
{
    const int selectedBefore =
        (m_view && m_view->selectionModel()) ? m_view->selectionModel()->selectedIndexes().size() : 0;

    if (m_document) {
        m_document->removeFrames(m_frameIndices, false);
    }

    if (m_model) {
        // The rows showing the frames now: the table may have been re-sorted
        // or refilled since the command was made.
        QList<int> rows;
        for (int frame : m_frameIndices) {
            const int row = rowOfFrame(m_model, frame);
            if (row >= 0) {
                rows.append(row);
            }
        }
        std::sort(rows.begin(), rows.end());
        for (int i = rows.size() - 1; i >= 0; --i) {
            m_model->removeRow(rows.at(i));
        }
        if (m_model->rowCount() > 0) {
            const bool selectedNow =
                m_view && m_view->selectionModel() && !m_view->selectionModel()->selectedIndexes().isEmpty();
            if (selectedBefore > 0 && !selectedNow) {
                NlToast::showToast(QObject::tr("未选择任何关键帧"), toastParent(m_view), 4, 2000);
            }
        } else {
            NlToast::showToast(QObject::tr("无帧数据"), toastParent(m_view), 4, 2000);
        }
    }

    if (m_document) {
        emit m_document->signalDataChanged(ModelDataType::Frames);
    }
}

void ScanFrameRemoveCommand::undo()
{
    if (m_model) {
        // Each frame comes back where its index belongs in the table's
        // order; a frame the table shows already is not added twice.
        for (int i = 0; i < m_rows.size(); ++i) {
            const int frame = m_frameIndices.at(i);
            if (rowOfFrame(m_model, frame) >= 0) {
                continue;
            }
            const int row = rowForFrame(m_model, frame);
            m_model->insertRow(row);
            m_model->setData(m_model->index(row, 1), m_labels.at(i), Qt::EditRole);
            m_model->setData(m_model->index(row, 4), frame, Qt::EditRole);
        }
    }

    if (m_document) {
        m_document->resumeFrames(m_frameIndices, false);
    }

    // The last restored row becomes the only selected row and the current
    // one, whatever the view's selection mode and behaviour.
    const int lastRow = m_frameIndices.isEmpty() ? -1 : rowOfFrame(m_model, m_frameIndices.last());
    if (m_view && m_model && lastRow >= 0 && m_view->selectionModel()) {
        m_view->selectionModel()->setCurrentIndex(m_model->index(lastRow, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    if (m_document) {
        emit m_document->signalDataChanged(ModelDataType::Frames);
    }
}
