#pragma once

// The file type of a batch export, asked in the export type selection
// dialog: 0 PLY, 1 OBJ; -1 when the dialog was closed.
namespace batchexport {

int askExportType();

} // namespace batchexport
