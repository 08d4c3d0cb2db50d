#pragma once

#include <osg/Geode>
#include <osg/Vec3f>
#include <osg/Vec4f>
#include <osg/ref_ptr>

#include <string>

namespace osg {
class Uniform;
}
namespace osgText {
class Font;
class Text;
} // namespace osgText

namespace nl {

// One labelled marker point: a point of fixed screen size, drawn over the
// model, and a label beside it that faces the viewer and is never hidden.
// Drawable 0 is the point, drawable 1 the label. The point is opaque where
// the normal faces the viewer and drawn at 30 % opacity where it faces away.
// Every label uses the views' one font.
class SphereGeode : public osg::Geode
{
public:
    // The normal is normalised (a zero normal stays zero); the label sits at
    // position + normal * 3 * size.
    SphereGeode(const osg::Vec3f& position, const osg::Vec3f& normal, float size, std::string label);

    // The point's colour and the label's outline colour (the text stays white).
    void setColor(const osg::Vec4f& colour);

    float size() const { return m_size; }
    const osg::Vec3f& position() const { return m_position; }
    const osg::Vec3f& normal() const { return m_normal; }
    osg::Uniform* colorUniform() const;
    osgText::Text* label() const;

protected:
    ~SphereGeode() override;

private:
    float m_size;
    osg::Vec3f m_position;
    osg::Vec3f m_normal;
    osg::ref_ptr<osg::Uniform> m_colorUniform;
    osgText::Font* m_font = nullptr;
    osg::ref_ptr<osgText::Text> m_label;
};

} // namespace nl
