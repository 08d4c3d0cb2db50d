/*
 * Places the parts of a project card relative to its item rectangle and turns a press position
 * into a code, then a code into an action. All functions are pure, so painting and hit testing
 * agree as long as both take their rectangles from area().
 */
#include "QuendaCardRules.h"

namespace quendacard {

QRect area(const QRect& item, Area which)
{
    const int x = item.x();
    const int y = item.y();
    const int w = item.width();
    switch (which) {
    case CheckArea:
        return QRect(x + w - 56, y + 108, 40, 40);
    case PictureArea:
        return QRect(x, y, w - 16, 148);
    case NameArea:
        return QRect(x, y + 156, w - 16, 24);
    case InfoArea:
        return QRect(x, y + 184, w - 16, 20);
    case ButtonArea:
        return QRect(x + w - 52, y + 112, 24, 24);
    case FailureTextArea:
        return QRect(x, y, w - 16, w - 16);
    case FailureImageArea:
        return QRect(x + 54, y + 35, 120, 57);
    }
    return QRect();
}

int hitCode(const QRect& item, const QPoint& pos)
{
    // The check area lies inside the picture area and must be tested first: both codes toggle, but
    // handled() is true for CheckCode and false for PictureCode.
    if (area(item, CheckArea).contains(pos)) {
        return CheckCode;
    }
    if (area(item, ButtonArea).contains(pos)) {
        return MoreCode;
    }
    if (area(item, PictureArea).contains(pos)) {
        return PictureCode;
    }
    return NoCode;
}

Press pressFor(int code)
{
    switch (code) {
    case CheckCode:
    case PictureCode:
        return Press::ToggleCheck;
    case MoreCode:
        return Press::More;
    case DeleteCode:
        return Press::Delete;
    default:
        return Press::None;
    }
}

QRect importedBadge(const QRect& item, int textWidth)
{
    // For an item 244 wide and a text of 40, the badge starts at 172 and is 56 wide, ending at
    // 228, the card's right edge.
    return QRect(item.x() + item.width() - textWidth - 32, item.y(), textWidth + 16, 19);
}

} // namespace quendacard
