// Point-cloud and mesh geodes: the empty model geode, the fills from the
// geometry library's clouds and meshes, textures and one-colour repaints.
#include "ASGLWidget.h"

#include "ModelArrays.h"

#include "LogRecord.h"
#include "PointCloud.h"
#include "TriMesh.h"

#include <QCoreApplication>
#include <QThread>

#include <osg/CullFace>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Point>
#include <osg/PolygonMode>
#include <osg/Texture2D>
#include <osg/UserDataContainer>

#include <opencv2/imgcodecs.hpp>

#include <cstring>

namespace nl {

osg::ref_ptr<osg::Geode> ASGLWidget::createModelGeode() const
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(new osg::Vec3Array);
    geometry->setNormalArray(new osg::Vec3Array, osg::Array::BIND_PER_VERTEX);
    geometry->setColorArray(new osg::Vec4Array);
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(true);
    osg::StateSet* ss = geometry->getOrCreateStateSet();
    ss->setMode(GL_LIGHTING, osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
    ss->setAttribute(new osg::Point(static_cast<float>(m_pointSize)));
    ss->setAttribute(new osg::CullFace(osg::CullFace::BACK));
    ss->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);
    geode->addDrawable(geometry.get());
    return geode;
}

// Installs converted arrays into the geode's geometry and applies the
// display state of their kind. GUI thread, under the scene lock.
void ASGLWidget::installArrays(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<ModelArrays> arrays)
{
    osg::Geometry* geometry = modelGeometry(geode.get());
    if (geometry == nullptr || !arrays) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    ModelArrays& a = *arrays;
    geometry->setUserValue("isShowColor", a.showColor);
    geometry->setVertexArray(a.vertices.get());
    geometry->setNormalArray(a.normals.get(), a.normalBinding);
    geometry->setColorArray(a.colours.get(), a.colourBinding);
    osg::StateSet* ss = geometry->getOrCreateStateSet();
    if (a.kind == ModelArrays::Kind::PointCloud) {
        setupPointCloudState(geometry, a.lightColour);
        setLightOn(geometry, a.lightOn);
        if (a.setHasColorNeedLight) {
            setHasColorNeedLight(geometry, true);
        }
        setShowVertexColor(geometry, a.showVertexColor);
    } else {
        if (a.meshWithoutTriangles) {
            NL_ERROR << "mesh not has triangle?";
        }
        geometry->setTexCoordArray(0, a.texCoords.get(), a.texCoordBinding);
        if (a.kind == ModelArrays::Kind::TextureMesh) {
            ss->setTextureAttributeAndModes(0, a.texture.get(),
                                            a.textureOn ? osg::StateAttribute::ON : osg::StateAttribute::OFF);
            setupTextureMeshState(geometry);
        } else {
            if (a.texture.valid()) {
                ss->setTextureAttributeAndModes(0, a.texture.get(), osg::StateAttribute::OFF);
            }
            setupMeshState(geometry, a.lightColour);
            setLightOn(geometry, a.lightOn);
        }
        setShowVertexColor(geometry, a.showVertexColor);
        if (auto* mode = dynamic_cast<osg::PolygonMode*>(ss->getAttribute(osg::StateAttribute::POLYGONMODE))) {
            mode->setMode(osg::PolygonMode::FRONT_AND_BACK, static_cast<osg::PolygonMode::Mode>(a.polygonMode));
        } else {
            ss->setAttributeAndModes(
                new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK,
                                     static_cast<osg::PolygonMode::Mode>(a.polygonMode)),
                osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
        }
    }
    if (geometry->getNumPrimitiveSets() > 0) {
        geometry->removePrimitiveSet(0);
    }
    a.primitive->setNumInstances(0);
    geometry->addPrimitiveSet(a.primitive.get());
    geometry->setUseVertexBufferObjects(true);
    geometry->setUseDisplayList(false);
    geometry->dirtyBound();
}

// On the GUI thread the arrays go in at once. From another thread they are
// handed over with a queued call; only the newest hand-over of a geode is
// installed, and none for a geode removed in the meantime.
void ASGLWidget::handOver(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<ModelArrays> arrays)
{
    if (QThread::currentThread() == thread()) {
        {
            std::lock_guard<std::mutex> lock(m_handOverLock);
            m_pendingArrays.erase(geode.get());
        }
        installArrays(geode, arrays);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_handOverLock);
        m_pendingArrays[geode.get()] = arrays;
    }
    QMetaObject::invokeMethod(
        this,
        [this, geode, arrays] {
            {
                std::lock_guard<std::mutex> lock(m_handOverLock);
                auto it = m_pendingArrays.find(geode.get());
                if (it == m_pendingArrays.end() || it->second != arrays) {
                    return;
                }
                m_pendingArrays.erase(it);
            }
            installArrays(geode, arrays);
            update();
        },
        Qt::QueuedConnection);
}

void ASGLWidget::updatePointCloudGeode(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<DIZ::PointCloud> cloud,
                                       bool showColor, bool lightOn, const float* colour)
{
    if (modelGeometry(geode.get()) == nullptr || !cloud) {
        return;
    }
    auto arrays = std::make_shared<ModelArrays>(convertPointCloud(*cloud, showColor, lightOn, modelColourFrom(colour)));
    handOver(geode, arrays);
}

void ASGLWidget::updatePointCloudGeodeWithQuality(osg::ref_ptr<osg::Geode> geode,
                                                  std::shared_ptr<DIZ::PointCloud> cloud, bool lightOn,
                                                  const std::vector<float>& quality)
{
    if (modelGeometry(geode.get()) == nullptr || !cloud) {
        return;
    }
    auto arrays = std::make_shared<ModelArrays>(
        convertQualityCloud(*cloud, lightOn, quality, static_cast<float>(m_qualityMaximum.load())));
    handOver(geode, arrays);
}

void ASGLWidget::updateTriMeshGeode(osg::ref_ptr<osg::Geode> geode, std::shared_ptr<DIZ::TriMesh> mesh,
                                    osg::ref_ptr<osg::Texture2D> texture, unsigned polygonMode, bool showColor,
                                    const float* colour)
{
    if (modelGeometry(geode.get()) == nullptr || !mesh) {
        return;
    }
    auto arrays = std::make_shared<ModelArrays>(
        convertTriMesh(*mesh, texture, polygonMode, showColor, modelColourFrom(colour)));
    handOver(geode, arrays);
}

osg::ref_ptr<osg::Texture2D> ASGLWidget::loadTextureImage(const std::string& path)
{
    if (path.empty()) {
        return nullptr;
    }
    const cv::Mat picture = cv::imread(path, cv::IMREAD_COLOR);
    if (picture.empty() || picture.depth() != CV_8U) {
        return nullptr;
    }
    const int channels = picture.channels();
    if (channels != 3 && channels != 4) {
        return nullptr;
    }
    const int w = picture.cols;
    const int h = picture.rows;
    auto* data = new unsigned char[static_cast<std::size_t>(w) * h * channels];
    for (int row = 0; row < h; ++row) {
        const unsigned char* src = picture.ptr<unsigned char>(h - 1 - row);
        unsigned char* dst = data + static_cast<std::size_t>(row) * w * channels;
        for (int col = 0; col < w; ++col) {
            const unsigned char* s = src + col * channels;
            unsigned char* d = dst + col * channels;
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            if (channels == 4) {
                d[3] = s[3];
            }
        }
    }
    const GLenum format = channels == 3 ? GL_RGB : GL_RGBA;
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->setImage(w, h, 1, format, format, GL_UNSIGNED_BYTE, data, osg::Image::USE_NEW_DELETE, 1, 0);
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP);
    return texture;
}

void ASGLWidget::setGeometryColor(osg::ref_ptr<osg::Geometry> geometry, const osg::Vec4f& colour)
{
    if (!geometry.valid()) {
        return;
    }
    auto* colours = dynamic_cast<osg::Vec4Array*>(geometry->getColorArray());
    if (colours == nullptr) {
        return;
    }
    for (auto& c : *colours) {
        c = colour;
    }
    // One colour for all: bound overall only when there is a colour to use.
    geometry->setColorArray(colours, colours->empty() ? osg::Array::BIND_OFF : osg::Array::BIND_OVERALL);
    geometry->dirtyBound();
}

} // namespace nl
