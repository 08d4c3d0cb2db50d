/*
 * Lets the edit pages run the batch dialog through a small interface: prepare unpacks the
 * parameters into the dialog and passes on its answer, and exec runs it modally.
 */
#include "BatchDialogProcessor.h"

#include <utility>

BatchDialogProcessor::BatchDialogProcessor(NaloFrame* frame, QWidget* parent,
                                           BatchModelProcessDialog::TableLookup table)
    : m_dialog(new BatchModelProcessDialog(frame, parent, std::move(table)))
{
}

BatchDialogProcessor::~BatchDialogProcessor() = default;

bool BatchDialogProcessor::prepare(int type, const BatchParams& params)
{
    return m_dialog->prepare(type, params.fuseType, params.dotPitch, params.meshLevel, params.clipMarkRadius,
                             params.credibleRatio, params.extractPointFrameCount, params.extractIsolation);
}

void BatchDialogProcessor::exec()
{
    m_dialog->exec();
}

BatchProcessorFactory batchProcessorFactory(NaloFrame* frame, BatchModelProcessDialog::TableLookup table)
{
    // The lambda keeps its own copies of the frame pointer and the lookup, so it can be called
    // after this function has returned; the frame must still exist then. Each call builds a new
    // dialog.
    return [frame, table](QWidget* parent) -> std::unique_ptr<IBatchModelProcessor> {
        return std::make_unique<BatchDialogProcessor>(frame, parent, table);
    };
}
