/*
 * Draws a model document's data in the view container when the renderer becomes active. Activation
 * settles on a data type, passes it to render and then calls home on the container. The type is
 * kept in m_modelDataType, so a later activation draws it again.
 */
#include "ModelEditRenderer.h"

#include "IViewContainer.h"
#include "LogRecord.h"
#include "ModelDocument.h"
#include "RenderSource.h"

#include <QDebug>

ModelEditRenderer::ModelEditRenderer(ModelDocument* document, IViewContainer* container,
                                     std::unique_ptr<RenderSource> source)
    : NaloRenderer(document, container, std::move(source)), m_modelDocument(document)
{
}

ModelEditRenderer::~ModelEditRenderer()
{
    qDebug() << "~ModelEditRenderer end";
}

void ModelEditRenderer::onActive(bool on)
{
    if (m_container == nullptr || !on) {
        return;
    }
    // The value -1 means that no type has been chosen yet; only then is the source asked what it
    // holds.
    if (static_cast<int>(m_modelDataType) != -1) {
        render(m_modelDataType);
    } else if (source().hasTriMesh()) {
        render(ModelData::TriMesh);
        m_modelDataType = ModelData::TriMesh;
    } else if (source().hasPointCloud()) {
        render(ModelData::PointCloud);
        m_modelDataType = ModelData::PointCloud;
    } else {
        NL_ERROR << "Document has no data";
    }
    if (m_container != nullptr) {
        m_container->home();
    }
}

void ModelEditRenderer::render(ModelDataType type)
{
    if (m_container == nullptr) {
        return;
    }
    // A type outside these three is only logged and draws nothing.
    if (type == ModelData::PointCloud || type == ModelData::TriMesh || type == ModelData::TextureMesh) {
        renderModelType(type);
        return;
    }
    NL_WARN << "Unsurport model type in ModelRender, modelDataType=: " << static_cast<int>(type);
}
