#pragma once

namespace osg {
class Object;
}

namespace nl {

// The click rule of the click tools. A left release no further than the
// tool's tolerance (window units) from its press is a click; anything further
// was a drag of the camera. The point tool allows kPointTolerance; the click
// selector allows no move at all (kExact: a move of one pixel is a drag). A
// click whose press the view cube took (it marks the view with the bool user
// value "isPickByBoxDragger") is not the tool's. Every left release clears
// the mark, so a press on the cube never swallows a later click.
class ClickGesture
{
public:
    static constexpr float kPointTolerance = 2.0f;
    static constexpr float kExact = 0.0f;

    explicit ClickGesture(float tolerance) : m_tolerance(tolerance) {}

    void press(float x, float y);
    // A left release at (x, y) on the view: true when the tool should pick
    // there.
    bool release(osg::Object& view, float x, float y);

private:
    float m_tolerance;
    bool m_pressed = false;
    float m_pressX = 0.0f;
    float m_pressY = 0.0f;
};

} // namespace nl
