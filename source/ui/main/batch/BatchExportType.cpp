/*
 * Asks for the export file type in a modal dialog, taking any result but acceptance as no choice.
 */
#include "BatchExportType.h"

#include "ExportTypeSelectionDialog.h"

namespace batchexport {

int askExportType()
{
    ExportTypeSelectionDialog dialog(nullptr);
    if (dialog.exec() != 1) {
        return -1;
    }
    return dialog.selectedType();
}

} // namespace batchexport
