#pragma once

#include <QPoint>
#include <QRect>

// The card layout of the companion scanner's project grid and what a press
// on a card means. Every area is measured from the top of the item
// rectangle; the item is 228 by 212 pixels plus 16 pixels of padding at the
// right and at the bottom (the application style sheet sizes it).
namespace quendacard {

enum Area
{
    CheckArea,       // check mark
    PictureArea,     // background, preview or failure picture
    NameArea,        // name and its editor
    InfoArea,        // size, separator, date
    ButtonArea,      // the more and the delete button (one place)
    FailureTextArea, // the two-line failure text
    FailureImageArea,
};

// Press codes, as the grid's press slot understands them.
enum Code
{
    CheckCode = 0,
    PictureCode = 1,
    MoreCode = 5,
    DeleteCode = 7,
    NoCode = -1, // outside the check mark and the picture (name, info line)
};

// What the grid does for a press code.
enum class Press
{
    ToggleCheck,
    More,
    Delete,
    None,
};

QRect area(const QRect& item, Area which);

// Code of a press at pos, first match wins: the check mark, the button
// place, the picture; NoCode elsewhere. The button place lies inside the
// check mark's area, so a press there toggles the check mark.
int hitCode(const QRect& item, const QPoint& pos);
// The card keeps the presses with these codes from the view's own item
// handling.
inline bool handled(int code)
{
    return code == CheckCode || code == MoreCode;
}
Press pressFor(int code);

// The red "imported" badge at the top right corner for a text textWidth
// pixels wide.
QRect importedBadge(const QRect& item, int textWidth);

} // namespace quendacard
