#pragma once

#include <osg/Array>
#include <osg/PrimitiveSet>
#include <osg/Texture2D>
#include <osg/Vec4f>
#include <osg/ref_ptr>

#include <vector>

namespace DIZ {
class PointCloud;
class TriMesh;
} // namespace DIZ

namespace nl {

// A model converted into scene arrays that belong to no scene yet: a worker
// builds them, the GUI thread installs them into a model geode. Every
// per-vertex array is either as long as the vertex array or not bound per
// vertex, so a draw never reads past one.
struct ModelArrays
{
    enum class Kind { PointCloud, Mesh, TextureMesh };

    Kind kind = Kind::PointCloud;
    osg::ref_ptr<osg::Vec3Array> vertices;
    osg::ref_ptr<osg::Vec3Array> normals;
    osg::Array::Binding normalBinding = osg::Array::BIND_OFF;
    osg::ref_ptr<osg::Vec4Array> colours;
    osg::Array::Binding colourBinding = osg::Array::BIND_OFF;
    osg::ref_ptr<osg::Vec2Array> texCoords;
    osg::Array::Binding texCoordBinding = osg::Array::BIND_OFF;
    osg::ref_ptr<osg::PrimitiveSet> primitive;
    // A thinned live cloud draws one point of each run of pointStride points
    // (view::thinnedPointIndex); 1: every point.
    int pointStride = 1;

    // Display state to apply with the arrays.
    osg::Vec4f lightColour{27.0f / 255.0f, 144.0f / 255.0f, 217.0f / 255.0f, 1.0f};
    bool showColor = false;       // user value "isShowColor"
    bool lightOn = true;
    bool showVertexColor = false;
    bool setHasColorNeedLight = false;  // quality clouds set it true
    osg::ref_ptr<osg::Texture2D> texture;
    bool textureOn = false;
    unsigned polygonMode = 0x1B02;  // GL_FILL
    bool meshWithoutTriangles = false;
};

// Colour of a model as the view container passes it: null means the view's
// default light colour.
osg::Vec4f modelColourFrom(const float* colour);

// stride n draws one point of each run of n points of the cloud
// (view::thinnedPointIndex); below 1 counts as 1.
ModelArrays convertPointCloud(const DIZ::PointCloud& cloud, bool showColor, bool lightOn, const osg::Vec4f& colour,
                              int stride = 1);
ModelArrays convertQualityCloud(const DIZ::PointCloud& cloud, bool lightOn, const std::vector<float>& quality,
                                float qualityMaximum, int stride = 1);
ModelArrays convertTriMesh(const DIZ::TriMesh& mesh, osg::ref_ptr<osg::Texture2D> texture, unsigned polygonMode,
                           bool showColor, const osg::Vec4f& colour);

// Corner mode: every triangle corner its own vertex (per-corner texture
// coordinates), when the mesh has them and no vertex texture coordinate is
// non-zero.
bool meshUsesCornerMode(const DIZ::TriMesh& mesh);

} // namespace nl
