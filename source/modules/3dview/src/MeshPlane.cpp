/*
 * Draws a ground grid of three line levels, 1, 10 and 100 grid units apart, and two axis lines,
 * all faded by shaders according to the distance from the eye. The constructor allocates vertex
 * arrays of fixed size, and recenter() refills them for the given eye and the current offset and
 * scale. The shaders get the eye position anew whenever the camera draws, but the lines move only
 * through recenter(), which setOffset() and a key release after Shift call. setScale() reaches the
 * shaders at the next update traversal and the lines at the next recenter().
 */
#include "MeshPlane.h"

#include "OverlayRules.h"

#include <osg/BlendFunc>
#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LineWidth>
#include <osg/Program>
#include <osg/Uniform>
#include <osgViewer/Viewer>

#include <string>

namespace nl {

// Writes the grid unit into the "meshScale" uniform during the update traversal.
class MeshScaleCallback : public osg::UniformCallback
{
public:
    void operator()(osg::Uniform* uniform, osg::NodeVisitor*) override { uniform->set(scale); }
    float scale = 1.0f;
};

// Writes the eye point into the "cameraPos" uniform before the camera draws.
class CameraPreDrawCallback : public osg::Camera::DrawCallback
{
public:
    explicit CameraPreDrawCallback(osg::Uniform* uniform) : m_uniform(uniform) {}
    void operator()(const osg::Camera& camera) const override
    {
        // The eye comes out in world coordinates while the shaders compare it with gl_Vertex, so
        // the fade is right only with no transform above the grid.
        osg::Vec3f eye, centre, up;
        camera.getViewMatrixAsLookAt(eye, centre, up, 1.0f);
        m_uniform->set(eye);
    }

private:
    osg::ref_ptr<osg::Uniform> m_uniform;
};

namespace {

// 100 steps to either side of a centre point. The fade is computed per vertex and interpolated, so
// a line needs many points, not just its two ends.
constexpr int kPointsPerLine = 201;

// main() is left open here; each distance term sets fragIntensity and closes it. In the terms, 1 -
// pow(H / L, n) fades lines towards the horizon: with the eye 100 above the plane, n = 16 gives
// about 0.996 at H = 100 and about 0.08 at H = 1000.
const char* const kGridVertexHead = "uniform vec3 cameraPos;\n"
                                    "uniform float meshScale;\n"
                                    "varying float fragIntensity;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    gl_Position = ftransform();\n"
                                    "    float L = distance(gl_Vertex.xyz, cameraPos);\n"
                                    "    float H = distance(gl_Vertex.xy, cameraPos.xy);\n";

// Distance terms of the four programs (m, q, h are times meshScale).
const char* const kAxisTerm = "    float m = 500.0 * meshScale; float q = 800.0 * meshScale; float h = 1200.0 * meshScale;\n"
                              "    float D = L > h ? 0.0 : (L > q ? pow(m / L, L / q) : m / L);\n"
                              "    fragIntensity = L <= 1.0 ? 0.0 : (1.0 - pow(H / L, 16.0)) * D;\n"
                              "}\n";
// At scale 1 the fade starts at 60: L = 120 gives pow(0.5, 2) = 0.25. The test against 4000
// matters only when m is above 4000, so from scale 67 on; m / L is then at least 1.
const char* const kFineTerm = "    float m = 60.0 * meshScale;\n"
                              "    float D = L > m ? pow(m / L, L / m) : (L > 4000.0 ? m / L : 1.0);\n"
                              "    fragIntensity = L < 1.0 ? 0.0 : (1.0 - pow(H / L, 64.0)) * D;\n"
                              "}\n";
const char* const kMediumTerm = "    float m = 250.0 * meshScale; float q = 700.0 * meshScale;\n"
                                "    float D0 = m / (L + 1.0);\n"
                                "    float D = L > q ? pow(D0, L / q) : (L < m ? pow(D0, 0.8) : D0);\n"
                                "    fragIntensity = L < 1.0 ? 0.0 : (1.0 - pow(H / L, 16.0)) * D;\n"
                                "}\n";
// Lines end at h: at scale 1, D is pow(0.5, 1.25), about 0.42, at L = 1000 and 0 beyond 1200.
// Within m it is held at 1, where the axis term lets m / L rise above 1 and so keeps the axes
// stronger at flat angles.
const char* const kCoarseTerm = "    float m = 500.0 * meshScale; float q = 800.0 * meshScale; float h = 1200.0 * meshScale;\n"
                                "    float D = L > h ? 0.0 : (L > q ? pow(m / L, L / q) : (L > m ? m / L : 1.0));\n"
                                "    fragIntensity = L < 1.0 ? 0.0 : (1.0 - pow(H / L, 16.0)) * D;\n"
                                "}\n";

// colour is pasted in as a GLSL expression. One that reads uColor needs cutFaint true, because
// that also declares the uniform.
std::string gridFragment(const std::string& colour, bool cutFaint)
{
    return "varying float fragIntensity;\n" + std::string(cutFaint ? "uniform vec4 uColor;\n" : "") +
           "void main()\n"
           "{\n"
           "    float a = min(fragIntensity, 1.0);\n" +
           (cutFaint ? "    if (a < 0.05) a = 0.0;\n" : "") + "    gl_FragColor = vec4(" + colour + ", a);\n}\n";
}

osg::ref_ptr<osg::Program> gridProgram(const char* name, const char* term, const std::string& fragment)
{
    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->setName(name);
    program->addShader(new osg::Shader(osg::Shader::VERTEX, std::string(kGridVertexHead) + term));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, fragment));
    return program;
}

void setCommonState(osg::Geometry* geometry, float lineWidth, osg::Program* program)
{
    osg::StateSet* ss = geometry->getOrCreateStateSet();
    ss->setAttributeAndModes(new osg::LineWidth(lineWidth), osg::StateAttribute::ON);
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    // The fade is the fragment's alpha.
    ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    ss->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::ON);
    ss->setAttributeAndModes(program, osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
}

} // namespace

MeshPlane::MeshPlane(osg::ref_ptr<osgViewer::Viewer> viewer) : m_viewer(std::move(viewer))
{
    m_scaleCallback = new MeshScaleCallback;
    // The capacity counts the lines of both directions in a 2000-unit window: 2 * (2000 / 100 + 1)
    // = 42 here, 402 for spacing 10 and 4002 for spacing 1.
    m_coarse = createLevel(42, 1.0f);
    updateGridLines(m_coarse.get(), 100, 0.0, 0.0);
    m_medium = createLevel(402, 1.0f);
    updateGridLines(m_medium.get(), 10, 0.0, 0.0);
    m_fine = createLevel(4002, 1.0f);
    updateGridLines(m_fine.get(), 1, 0.0, 0.0);
    m_axisX = createAxisLine(0);
    m_axisY = createAxisLine(1);

    osg::ref_ptr<osg::Uniform> cameraPos = new osg::Uniform("cameraPos", osg::Vec3f());
    osg::ref_ptr<osg::Uniform> meshScale = new osg::Uniform("meshScale", 1.0f);
    meshScale->setUpdateCallback(m_scaleCallback.get());
    const osg::ref_ptr<osg::Program> axis = gridProgram("grid_axis", kAxisTerm, gridFragment("uColor.rgb", true));
    const osg::ref_ptr<osg::Program> fine = gridProgram("grid_fine", kFineTerm, gridFragment("vec3(0.25)", false));
    const osg::ref_ptr<osg::Program> medium =
        gridProgram("grid_medium", kMediumTerm, gridFragment("vec3(0.28)", false));
    const osg::ref_ptr<osg::Program> coarse =
        gridProgram("grid_coarse", kCoarseTerm, gridFragment("vec3(0.3)", false));
    const struct
    {
        osg::Geometry* geometry;
        float width;
        osg::Program* program;
    } parts[] = {{m_axisX.get(), 2.0f, axis.get()},
                 {m_axisY.get(), 2.0f, axis.get()},
                 {m_fine.get(), 1.0f, fine.get()},
                 {m_medium.get(), 1.0f, medium.get()},
                 {m_coarse.get(), 1.0f, coarse.get()}};
    for (const auto& part : parts) {
        setCommonState(part.geometry, part.width, part.program);
        part.geometry->getOrCreateStateSet()->addUniform(cameraPos.get());
        part.geometry->getOrCreateStateSet()->addUniform(meshScale.get());
    }
    if (m_viewer.valid()) {
        m_viewer->getCamera()->setPreDrawCallback(new CameraPreDrawCallback(cameraPos.get()));
        m_viewer->addEventHandler(this);
    }
    createGeode();
}

MeshPlane::~MeshPlane() = default;

// Indices 0 to 2 are the levels from fine to coarse, 3 and 4 the x and y axis; others give null.
osg::Geometry* MeshPlane::geometry(int which) const
{
    osg::Geometry* const all[5] = {m_fine.get(), m_medium.get(), m_coarse.get(), m_axisX.get(), m_axisY.get()};
    return which >= 0 && which < 5 ? all[which] : nullptr;
}

osg::ref_ptr<osg::Geode> MeshPlane::createGeode()
{
    m_geode = new osg::Geode;
    for (osg::Geometry* g : {m_axisX.get(), m_axisY.get(), m_fine.get(), m_medium.get(), m_coarse.get()}) {
        m_geode->addDrawable(g);
    }
    return m_geode;
}

osg::ref_ptr<osg::Geometry> MeshPlane::createLevel(int lineCapacity, float)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(new osg::Vec3Array(static_cast<unsigned>(lineCapacity * kPointsPerLine)));
    for (int k = 0; k < lineCapacity; ++k) {
        geometry->addPrimitiveSet(new osg::DrawArrays(GL_LINE_STRIP, k * kPointsPerLine, kPointsPerLine));
    }
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(true);
    return geometry;
}

// Lines at multiples of the level's spacing (in grid units) from the offset,
// in a window of 2000 units around the eye; leftover strips collapse to the
// origin.
void MeshPlane::updateGridLines(osg::Geometry* geometry, std::int64_t spacing, double eyeX, double eyeY)
{
    auto* vertices = static_cast<osg::Vec3Array*>(geometry->getVertexArray());
    const std::int64_t d = spacing * m_scale;
    const std::int64_t e = 10 * m_scale;
    const std::int64_t ex = view::gridEyeCoordinate(eyeX);
    const std::int64_t ey = view::gridEyeCoordinate(eyeY);
    // Runs on through both loops, and each line has to write exactly 201 vertices to stay in step
    // with its strip. When the array is full, further lines are dropped whole, as its size is a
    // multiple of 201.
    std::size_t next = 0;
    auto line = [&](std::int64_t index, bool constantX) {
        // Whole steps keep the points on multiples of e: at scale 1 with ey = 57, start is 5 - 100
        // = -95 and the points run from -950 to 1050.
        const std::int64_t start = (constantX ? ey : ex) / e - 100;
        for (int k = 0; k < kPointsPerLine && next < vertices->size(); ++k) {
            const double along = static_cast<double>((start + k) * e);
            const double across = static_cast<double>(index * d);
            (*vertices)[next++] = constantX ? osg::Vec3f(static_cast<float>(across + m_offset.x()),
                                                         static_cast<float>(along + m_offset.y()), m_offset.z())
                                            : osg::Vec3f(static_cast<float>(along + m_offset.x()),
                                                         static_cast<float>(across + m_offset.y()), m_offset.z());
        }
    };
    for (std::int64_t i : view::gridLineIndices(eyeX, d, m_scale)) {
        line(i, true);
    }
    for (std::int64_t j : view::gridLineIndices(eyeY, d, m_scale)) {
        line(j, false);
    }
    // Without this, strips beyond the last line written would still show lines of an earlier call.
    std::fill(vertices->begin() + static_cast<std::ptrdiff_t>(next), vertices->end(), osg::Vec3f());
    vertices->dirty();
    geometry->dirtyGLObjects();
    geometry->dirtyBound();
}

osg::ref_ptr<osg::Geometry> MeshPlane::createAxisLine(int axis)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(new osg::Vec3Array(kPointsPerLine));
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_LINE_STRIP, 0, kPointsPerLine));
    const osg::Vec4f colour = axis == 0 ? osg::Vec4f(0.5f, 0.1666667f, 0.1705882f, 1.0f)
                                        : osg::Vec4f(0.1176471f, 0.3333333f, 0.5f, 1.0f);
    // Kept in each axis's own state set, so both axes share one program and differ in this value.
    geometry->getOrCreateStateSet()->addUniform(new osg::Uniform("uColor", colour));
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(true);
    auto* vertices = static_cast<osg::Vec3Array*>(geometry->getVertexArray());
    for (int i = -100; i <= 100; ++i) {
        (*vertices)[i + 100] = axis == 0 ? osg::Vec3f(i * 10.0f, 0, 0) : osg::Vec3f(0, i * 10.0f, 0);
    }
    return geometry;
}

// The axes are centred on the offset, not on the eye, and their length follows the scale: with no
// offset, scale 5 runs from -5000 to 5000.
void MeshPlane::updateAxisLines()
{
    for (int axis = 0; axis < 2; ++axis) {
        osg::Geometry* geometry = axis == 0 ? m_axisX.get() : m_axisY.get();
        auto* vertices = static_cast<osg::Vec3Array*>(geometry->getVertexArray());
        for (int i = -100; i <= 100; ++i) {
            const auto along = static_cast<float>(static_cast<double>(i * 10 * m_scale));
            (*vertices)[i + 100] = axis == 0 ? osg::Vec3f(along + m_offset.x(), m_offset.y(), m_offset.z())
                                             : osg::Vec3f(m_offset.x(), along + m_offset.y(), m_offset.z());
        }
        vertices->dirty();
        geometry->dirtyGLObjects();
        geometry->dirtyBound();
    }
}

void MeshPlane::setScale(std::int64_t scale)
{
    // Zero would make updateGridLines() divide by zero, so anything not positive becomes 1.
    m_scale = scale > 0 ? scale : 1;
    m_scaleCallback->scale = static_cast<float>(m_scale);
}

osg::Vec3f MeshPlane::eyePoint() const
{
    osg::Vec3f eye, centre, up;
    if (m_viewer.valid()) {
        m_viewer->getCamera()->getViewMatrixAsLookAt(eye, centre, up, 1.0f);
    }
    return eye;
}

void MeshPlane::setOffset(const osg::Vec3f& offset)
{
    m_offset = offset;
    recenter(eyePoint());
}

// The spacings must match the ones the capacities were chosen for in the constructor. The fine
// level alone rewrites 4002 * 201 = 804402 vertices.
void MeshPlane::recenter(const osg::Vec3f& eye)
{
    updateGridLines(m_fine.get(), 1, eye.x(), eye.y());
    updateGridLines(m_medium.get(), 10, eye.x(), eye.y());
    updateGridLines(m_coarse.get(), 100, eye.x(), eye.y());
    updateAxisLines();
}

bool MeshPlane::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    if (ea.getEventType() == osgGA::GUIEventAdapter::KEYDOWN) {
        // Another key pressed while Shift is held clears the flag, so releasing a combination such
        // as Shift+A leaves the grid where it is.
        m_shiftDown = ea.getKey() == osgGA::GUIEventAdapter::KEY_Shift_L ||
                      ea.getKey() == osgGA::GUIEventAdapter::KEY_Shift_R;
    } else if (ea.getEventType() == osgGA::GUIEventAdapter::KEYUP) {
        if (m_shiftDown) {
            recenter(eyePoint());
        }
        m_shiftDown = false;
    }
    return false;
}

} // namespace nl
