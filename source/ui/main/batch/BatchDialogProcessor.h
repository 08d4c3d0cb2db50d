#pragma once

#include "BatchModelProcessDialog.h"
#include "EditPageBase.h"

#include <memory>

class NaloFrame;

// The batch processing as the edit pages use it: one batch dialog per
// apply, made with the page's main window as parent, destroyed with the
// processor when the page's handler returns.
class BatchDialogProcessor : public IBatchModelProcessor
{
public:
    BatchDialogProcessor(NaloFrame* frame, QWidget* parent, BatchModelProcessDialog::TableLookup table);
    ~BatchDialogProcessor() override;

    bool prepare(int type, const BatchParams& params) override;
    void exec() override;

    BatchModelProcessDialog* dialog() const { return m_dialog.get(); }

private:
    std::unique_ptr<BatchModelProcessDialog> m_dialog;
};

// The factory the main window hands to the edit panel.
BatchProcessorFactory batchProcessorFactory(NaloFrame* frame, BatchModelProcessDialog::TableLookup table);
