#pragma once

namespace osg {
class Object;
}

namespace nl {

// The click rule of the click tools. A left release no more than 2 window
// units from its press is a click; anything further was a drag of the
// camera. A click whose press the view cube took (it marks the view with
// the bool user value "isPickByBoxDragger") is not the tool's. Every left
// release clears the mark, so a press on the cube never swallows a later
// click.
class ClickGesture
{
public:
    void press(float x, float y);
    // A left release at (x, y) on the view: true when the tool should pick
    // there.
    bool release(osg::Object& view, float x, float y);

private:
    bool m_pressed = false;
    float m_pressX = 0.0f;
    float m_pressY = 0.0f;
};

} // namespace nl
