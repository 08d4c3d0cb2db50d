#pragma once

#include "NaloRenderer.h"

class ModelDocument;

// The renderer of a model document: its point cloud, mesh and textured
// mesh. The first activation shows the mesh, else the point cloud.
class ModelEditRenderer : public NaloRenderer
{
    Q_OBJECT

public:
    ModelEditRenderer(ModelDocument* document, IViewContainer* container,
                      std::unique_ptr<RenderSource> source = nullptr);
    ~ModelEditRenderer() override;

    void resetModelDataType() override {}
    void render(ModelDataType type) override;

public slots:
    void slotDocLoaded() {}

protected:
    void onActive(bool on) override;

private:
    ModelDocument* m_modelDocument = nullptr;
};
