#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The plain rules of the project grid and the project table: card areas and
// what a press in them means, card sizes, tooltips and header icons. The
// views and delegates only apply them.
namespace projectlist {

// Areas of a card, also the codes a press reports.
enum CardArea
{
    StatusArea = 0,  // check mark, or the download control of a demo project
    PictureArea = 1, // card background and preview
    NameArea = 2,    // name and its editor
    EmptyArea3 = 3,
    InfoArea = 4,    // size and edit time
    MoreArea = 5,    // "more" button
    EmptyArea6 = 6,
    DeleteArea = 7,  // delete button of a demo project (where "more" sits)
};

constexpr int kCardWidth = 228;
constexpr int kCardHeight = 212;
constexpr int kCardSpacing = 16;
constexpr int kToolTipDelayMs = 500;
constexpr int kToolTipShowMs = 1500;
constexpr int kNameMaxLength = 32;

// Rectangle of an area of the card whose item rectangle is item; areas 3
// and 6 are empty.
QRect cardArea(const QRect& item, int area);
// Area code of a press at pos: 0 in the status area, 5 (7 for a demo card
// that needs its download) in the button area, else 1.
int cardHitArea(const QRect& item, const QPoint& pos, bool needsDownload);
// A press with this code is the view's business, not an item click.
inline bool cardAreaHandled(int code) { return code == StatusArea || code == MoreArea || code == DeleteArea; }

// Card size after a resize: usableWidth is the view's width without its
// vertical scroll bar. With at least one column and at least as many rows
// as columns, the cards share the spare width and keep the 228:212 shape;
// otherwise current stays.
QSize cardSizeFor(int usableWidth, int rowCount, const QSize& current, int spacing = kCardSpacing,
                  float aspect = static_cast<float>(kCardWidth) / kCardHeight);
// The grid's style sheet for a card size.
QString cardStyleSheet(const QSize& card, int spacing = kCardSpacing);

// Source text of the card tooltip for a rest at pos (view coordinates) over
// the card whose item rectangle is item; empty for none.
const char* cardToolTip(const QRect& item, const QSize& card, const QPoint& pos, bool needsDownload);
// Source text of the table tooltip for a rest over a column; empty for none.
const char* tableToolTip(int column, bool needsDownload);

// What a press on a table cell does.
enum class TablePress
{
    None,
    ToggleCheck,
    Download,
    More,
    Delete,
};
TablePress tablePress(int column, bool needsDownload);
// Columns whose presses and double clicks the table handles itself.
inline bool tableColumnHandled(int column) { return column == 0 || column == 5; }

// Check icon of the table header for a check state (0 none, 1 some, 2 all);
// empty for any other value.
QString headerCheckIcon(int checkState);
// Sort indicator icon of a title section.
QString sortIndicatorIcon(int section, int sortColumn, int sortOrder);
// Icon of the check mark of an ordinary project.
QString checkIcon(bool checked);

// Size text of a card or a cell: "--" while unknown.
QString sizeText(qint64 size);
// Edit time as local date and time in the default locale's short form.
QString editTimeText(quint32 secondsSinceEpoch);
// Span of the download ring's arc in sixteenths of a degree (clockwise is
// negative), from 72 degrees.
constexpr int kRingStartAngle = 1152;
int ringSpan(float progress);

} // namespace projectlist
