/*
 * Builds a point marker with a text label that floats off the surface along the marker's normal.
 * The constructor makes both drawables and their state once; afterwards only the colour changes,
 * through setColor, which writes the uniform read by the point's shader and the label's backdrop.
 * The geode turns lighting and the depth test off for its drawables, and the label turns the depth
 * test back on for itself.
 */
#include "SphereGeode.h"

#include "ViewFont.h"

#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/Geometry>
#include <osg/Material>
#include <osg/Point>
#include <osg/Program>
#include <osg/Uniform>
#include <osgText/Font>
#include <osgText/Style>
#include <osgText/Text>

namespace nl {

namespace {

// The marker point's colour, with alpha 1 where the eye-space normal faces
// the viewer and 0.3 where it faces away or lies in the screen plane.
osg::ref_ptr<osg::Program> sphereMarkerProgram()
{
    static const char* const kVertex = "varying vec3 Normal;\n"
                                       "void main()\n"
                                       "{\n"
                                       "    Normal = normalize(gl_NormalMatrix * gl_Normal);\n"
                                       "    gl_Position = ftransform();\n"
                                       "}\n";
    // The alpha of uColor is not used. For Normal.z = -0.4 the sign is -1, max gives 0, away is 1
    // and alpha is 1 - 0.7 = 0.3; for any positive z, away is 0 and alpha is 1.
    static const char* const kFragment = "uniform vec4 uColor;\n"
                                         "varying vec3 Normal;\n"
                                         "void main()\n"
                                         "{\n"
                                         "    float away = 1.0 - max(sign(Normal.z), 0.0);\n"
                                         "    gl_FragColor = vec4(uColor.rgb, 1.0 - 0.7 * away);\n"
                                         "}\n";
    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->setName("hsv_adjust");
    program->addShader(new osg::Shader(osg::Shader::VERTEX, kVertex));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, kFragment));
    return program;
}

} // namespace

SphereGeode::SphereGeode(const osg::Vec3f& position, const osg::Vec3f& normal, float size, std::string label)
    : m_size(size), m_position(position), m_normal(normal)
{
    // A zero normal is left as it is, since it has no direction to normalise; the label then sits
    // on the point itself.
    if (m_normal.length2() > 0.0f) {
        m_normal.normalize();
    }

    osg::ref_ptr<osg::Geometry> point = new osg::Geometry;
    auto* vertices = new osg::Vec3Array;
    vertices->push_back(m_position);
    point->setVertexArray(vertices);
    auto* normals = new osg::Vec3Array;
    normals->push_back(m_normal);
    point->setNormalArray(normals, osg::Array::BIND_OVERALL);
    point->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, 1));
    osg::StateSet* pointState = point->getOrCreateStateSet();
    pointState->setAttributeAndModes(new osg::Point(10.0f), osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    // PROTECTED keeps this program in force when a node further up sets its own program with
    // OVERRIDE.
    pointState->setAttributeAndModes(sphereMarkerProgram().get(),
                                     osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
    // The shader's alpha of 0.3 shows only with blending, and the transparent bin draws the point
    // after the opaque geometry it is blended with.
    pointState->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), osg::StateAttribute::ON);
    pointState->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    // Kept as a member so that setColor can recolour the marker without touching the state set.
    m_colorUniform = new osg::Uniform("uColor", osg::Vec4f(0.2f, 0.9f, 0.2f, 1.0f));
    pointState->addUniform(m_colorUniform.get());

    m_font = sharedViewFont().get();
    m_label = new osgText::Text;
    m_label->setFont(m_font);
    m_label->setAlignment(osgText::Text::CENTER_BOTTOM);
    // The character size counts in screen pixels, so the label keeps its size at any viewing
    // distance.
    m_label->setCharacterSizeMode(osgText::Text::SCREEN_COORDS);
    m_label->setAutoRotateToScreen(true);
    m_label->setCharacterSize(50.0f);
    m_label->setFontResolution(50, 50);
    m_label->setColor(osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
    m_label->setBackdropType(osgText::Text::OUTLINE);
    m_label->setBackdropColor(osg::Vec4f(0.0f, 0.0f, 1.0f, 1.0f));
    osg::ref_ptr<osgText::Style> style = new osgText::Style;
    style->setOutlineRatio(0.1f);
    m_label->setStyle(style.get());
    m_label->setText(label, osgText::String::ENCODING_ASCII);
    // The offset is three marker sizes along the unit normal: at the origin with normal (0, 0, 1)
    // and size 2 the label stands at (0, 0, 6).
    m_label->setPosition(m_position + m_normal * (3.0f * m_size));
    osg::StateSet* labelState = m_label->getOrCreateStateSet();
    // ALWAYS lets the label pass over whatever was drawn before, while it still writes its own
    // depth.
    labelState->setAttributeAndModes(new osg::Depth(osg::Depth::ALWAYS, 0.0, 1.0, true), osg::StateAttribute::ON);
    osg::ref_ptr<osg::Material> material = new osg::Material;
    material->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
    material->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
    labelState->setAttributeAndModes(material.get(), osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
    labelState->setMode(GL_BLEND, osg::StateAttribute::ON);
    labelState->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    labelState->addUniform(new osg::Uniform("uNormal", m_normal));
    // Overrules the geode's OFF for the label alone. OpenGL writes no depth while the test is
    // disabled, so the Depth attribute above needs this mode.
    labelState->setMode(GL_DEPTH_TEST, osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);

    addDrawable(point.get());
    addDrawable(m_label.get());
    osg::StateSet* ss = getOrCreateStateSet();
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    // With the test off, the point is drawn over surfaces in front of it; the lower alpha is what
    // tells a marker that faces away.
    ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
}

// Drops only this object's own references; the geode's drawable list holds the label until the
// base destructor has run.
SphereGeode::~SphereGeode()
{
    m_label = nullptr;
    m_colorUniform = nullptr;
}

// The point and the label's outline take the same colour, while the label's text stays white.
// Until the first call they differ: the point is green and the backdrop blue.
void SphereGeode::setColor(const osg::Vec4f& colour)
{
    m_colorUniform->set(colour);
    m_label->setBackdropColor(colour);
}

// Both accessors return plain pointers without a reference; a caller that keeps one beyond the
// geode's life must hold it in a ref_ptr.
osg::Uniform* SphereGeode::colorUniform() const { return m_colorUniform.get(); }
osgText::Text* SphereGeode::label() const { return m_label.get(); }

} // namespace nl
