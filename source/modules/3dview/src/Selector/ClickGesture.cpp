/*
 * Pairs a left press with its release and decides whether the two make a click.
 */
#include "ClickGesture.h"

#include <osg/Object>
#include <osg/ValueObject>

#include <cmath>

namespace nl {

void ClickGesture::press(float x, float y)
{
    m_pressed = true;
    m_pressX = x;
    m_pressY = y;
}

bool ClickGesture::release(osg::Object& view, float x, float y)
{
    // With tolerance 2, a move of (1, 1) is about 1.41 long and counts; (2, 1), about 2.24, does
    // not.
    const bool click = m_pressed
        && (m_tolerance == kExact ? x == m_pressX && y == m_pressY
                                  : std::hypot(x - m_pressX, y - m_pressY) <= m_tolerance);
    m_pressed = false;
    bool cubeTookIt = false;
    view.getUserValue("isPickByBoxDragger", cubeTookIt);
    view.setUserValue("isPickByBoxDragger", false);
    return click && !cubeTookIt;
}

} // namespace nl
