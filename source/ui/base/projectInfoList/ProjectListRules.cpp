/*
 * Computes card rectangles, press meanings, tooltips, icons and texts from the arguments alone,
 * keeping no state. Painting and hit testing agree as long as both take their rectangles from
 * cardArea. For the table, tablePress and tableToolTip both switch on columns 0 and 5, so a moved
 * column has to change in both.
 */
#include "ProjectListRules.h"

#include "NaloUtil.h"

#include <QDateTime>
#include <QLocale>

namespace projectlist {

// Offsets run from the item's edges, and the item includes the spacing. An item of 244 by 228 at
// the origin gives a picture of 228 by 156, the name at y 164, the info at y 192 and the button at
// (192, 120), inside the picture.
QRect cardArea(const QRect& item, int area)
{
    const int x = item.x();
    const int y = item.y();
    const int w = item.width();
    const int h = item.height();
    switch (area) {
    case StatusArea: return QRect(x + w - 52, y + 12, 24, 24);
    case PictureArea: return QRect(x, y, w - kCardSpacing, h - 72);
    case NameArea: return QRect(x, y + h - 64, w - kCardSpacing, 24);
    case InfoArea: return QRect(x, y + h - 36, w - kCardSpacing, 20);
    case MoreArea:
    case DeleteArea: return QRect(x + w - 52, y + h - 108, 24, 24);
    default: return QRect();
    }
}

int cardHitArea(const QRect& item, const QPoint& pos, bool needsDownload)
{
    if (cardArea(item, StatusArea).contains(pos)) {
        return StatusArea;
    }
    // MoreArea and DeleteArea share this rectangle, so needsDownload alone picks the code. Presses
    // on the name or info fall through to PictureArea.
    if (cardArea(item, MoreArea).contains(pos)) {
        return needsDownload ? DeleteArea : MoreArea;
    }
    return PictureArea;
}

QSize cardSizeFor(int usableWidth, int rowCount, const QSize& current, int spacing, float aspect)
{
    const int step = spacing + kCardWidth;
    if (usableWidth <= 0 || step <= 0) {
        return current;
    }
    const int columns = usableWidth / step;
    const int leftover = usableWidth % step;
    if (columns < 1 || rowCount < columns || aspect <= 0.0f) {
        return current;
    }
    // With usableWidth 1000 and spacing 16, step is 244, columns 4 and leftover 24, so width is 24
    // / 4 + 228 - 1 = 233 and height 216. The four cards take 4 * 249 = 996 pixels; the subtracted
    // 1 keeps the row from filling the width exactly.
    const int width = leftover / columns + kCardWidth - 1;
    return QSize(width, static_cast<int>(static_cast<float>(width) / aspect));
}

QString cardStyleSheet(const QSize& card, int spacing)
{
    // arg fills the lowest remaining number first, so the height must be passed before the width.
    return QStringLiteral("QListView{ background: transparent; border: none; }"
                          "QListView::item{ height: %1px; width: %2px; padding-right: %3px; padding-bottom: %4px; }")
        .arg(card.height())
        .arg(card.width())
        .arg(spacing)
        .arg(spacing);
}

const char* cardToolTip(const QRect& item, const QSize& card, const QPoint& pos, bool needsDownload)
{
    // Measured from the card size, not the item. For a 228 by 212 card this is (192, 120),
    // matching cardArea when the item is 16 larger each way.
    const QRect button(item.x() + card.width() - 36, item.y() + card.height() - 92, 24, 24);
    const QRect status(item.x() + item.width() - 52, item.y() + 12, 24, 24);
    if (needsDownload) {
        if (status.contains(pos)) {
            return QT_TRANSLATE_NOOP("ProjectInfoIconView", "在线下载");
        }
        if (button.contains(pos)) {
            return QT_TRANSLATE_NOOP("ProjectInfoIconView", "删除");
        }
        return "";
    }
    return button.contains(pos) ? QT_TRANSLATE_NOOP("ProjectInfoIconView", "更多") : "";
}

const char* tableToolTip(int column, bool needsDownload)
{
    if (needsDownload && column == 0) {
        return QT_TRANSLATE_NOOP("ProjectInfoTableView", "在线下载");
    }
    if (column == 5) {
        return needsDownload ? QT_TRANSLATE_NOOP("ProjectInfoTableView", "删除")
                             : QT_TRANSLATE_NOOP("ProjectInfoTableView", "更多");
    }
    return "";
}

TablePress tablePress(int column, bool needsDownload)
{
    if (column == 0) {
        return needsDownload ? TablePress::Download : TablePress::ToggleCheck;
    }
    if (column == 5) {
        return needsDownload ? TablePress::Delete : TablePress::More;
    }
    return TablePress::None;
}

QString headerCheckIcon(int checkState)
{
    switch (checkState) {
    case 0: return QStringLiteral(":/res/icon/button/icon_check_normal@2x.png");
    case 1: return QStringLiteral(":/res/icon/button/icon_check_delete@2x.png");
    case 2: return QStringLiteral(":/res/icon/button/icon_check_select_red@2x.png");
    default: return QString();
    }
}

QString sortIndicatorIcon(int section, int sortColumn, int sortOrder)
{
    if (section != sortColumn) {
        return QStringLiteral(":/res/icon/button/icon_list_arrange@2x.png");
    }
    return sortOrder == Qt::DescendingOrder ? QStringLiteral(":/res/icon/button/icon_list_arrange_down@2x.png")
                                            : QStringLiteral(":/res/icon/button/icon_list_arrange_up@2x.png");
}

QString checkIcon(bool checked)
{
    return checked ? QStringLiteral(":/res/icon/button/icon_check_select_red@2x.png")
                   : QStringLiteral(":/res/icon/button/icon_check_normal@2x.png");
}

QString sizeText(qint64 size)
{
    // Zero is a known size and gets formatted; only negative values count as unknown.
    return size < 0 ? QStringLiteral("--") : NaloUtil::formatFileSize(size);
}

QString editTimeText(quint32 secondsSinceEpoch)
{
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch), QLocale::ShortFormat);
}

int ringSpan(float progress)
{
    // A progress of 0.25 gives -1440, and 1.0 gives -5760, a full circle. Nothing is clamped, so
    // callers keep progress within 0 to 1.
    return static_cast<int>(progress * -360.0f * 16.0f);
}

} // namespace projectlist
