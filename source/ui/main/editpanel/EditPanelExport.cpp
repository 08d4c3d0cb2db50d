// The edit panel's exports of the current document: every kind it holds
// (716), its point cloud (717), mesh (718) or textured mesh (719), through
// the exports the project panel shares. Each checks the free space of the
// chosen target before writing.
#include "NlEditPanel.h"

#include "AppContext.h"
#include "ModelExportFlow.h"
#include "ModelExportSource.h"
#include "NaloProjectManager.h"

namespace {

NaloDocument* currentExportDocument()
{
    NaloProjectManager* manager = appctx::currentProjectManager();
    return manager != nullptr ? manager->currentDocument() : nullptr;
}

void exportCurrent(QWidget* panel, panelexport::Kind kind)
{
    if (NaloDocument* document = currentExportDocument()) {
        modelexport::exportSingle(panel, ModelExportSource(document), kind, modelexport::SpaceCheck::Check);
    }
}

} // namespace

void NlEditPanel::slotExportAllModel()
{
    if (NaloDocument* document = currentExportDocument()) {
        modelexport::exportAll(this, ModelExportSource(document));
    }
}

void NlEditPanel::slotExportPCModel()
{
    exportCurrent(this, panelexport::Kind::PointCloud);
}

void NlEditPanel::slotExportMeshModel()
{
    exportCurrent(this, panelexport::Kind::Mesh);
}

void NlEditPanel::slotExportTexModel()
{
    exportCurrent(this, panelexport::Kind::Texture);
}
