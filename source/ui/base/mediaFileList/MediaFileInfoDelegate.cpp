/*
 * Paints a media record as a card and reports mouse presses and releases on it. Each drawing step
 * fetches the record from the index under Qt::UserRole and takes its rectangle from areaRect,
 * which by default returns the fixed layout of cardArea. Mouse handling uses the same areaRect, so
 * an override moves the painted card and its clickable area together. The delegate does not change
 * the model: ticking a card is up to the receivers of its signals.
 */
#include "MediaFileInfoDelegate.h"

#include "DelegateHelpers.h"
#include "MediaFileInfo.h"
#include "NaloUtil.h"
#include "NlBaseResources.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initMediaFileListResourcesOnce()
{
    Q_INIT_RESOURCE(mediafilelist);
}

namespace {

using delegatehelp::isMouseEvent;
using delegatehelp::pixelFont;

const char* const kRecordingPicture = ":/res/icon/button/media_quenda_recording.svg";
const char* const kCheckedIcon = ":/res/icon/button/icon_check_select_red@2x.png";
const char* const kUncheckedIcon = ":/res/icon/button/icon_check_normal@2x.png";

const QColor kCardColor(0x29, 0x29, 0x29);
const QColor kTextColor(0xFF, 0xFF, 0xFF);
const QColor kBadgeColor(0x1E, 0x1E, 0x1E);

// call_once keeps the registration of this module's resources to a single run, however many
// delegates are created and on whichever thread.
void initResources()
{
    static std::once_flag once;
    std::call_once(once, initMediaFileListResourcesOnce);
    nlInitBaseResources();
}

// An index without a MediaFileInfo yields a default record: unchecked, no name, unknown size, time
// 0. Such a row is still painted, with "--" as its size.
MediaFileInfo recordOf(const QModelIndex& index)
{
    return index.data(Qt::UserRole).value<MediaFileInfo>();
}

} // namespace

MediaFileInfoDelegate::MediaFileInfoDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    initResources();
    MediaFileInfo::registerMetaType();
}

// The layout leaves 16 px free at the right of an item and uses 176 px of its height. In an item
// 244 wide the card is 228 wide and the thumbnail box starts at 8, which leaves 8 px on either
// side of its 212. The check area fills the card's bottom right corner.
QRect MediaFileInfoDelegate::cardArea(const QRect& itemRect, Area area)
{
    const int x = itemRect.x();
    const int y = itemRect.y();
    const int w = itemRect.width();
    switch (area) {
    case CardArea:
        return QRect(x, y, w - 16, 120);
    case ThumbnailBoxArea:
        return QRect(x + (w - 228) / 2, y + 8, 212, 104);
    case NameArea:
        return QRect(x, y + 128, w - 16, 24);
    case InfoArea:
        return QRect(x, y + 156, w - 16, 20);
    case CheckArea:
        return QRect(x + w - 56, y + 80, 40, 40);
    }
    // Reached only for a value outside the enumeration; the empty rectangle contains no point.
    return QRect();
}

bool MediaFileInfoDelegate::showsDurationBadge(const MediaFileInfo& info)
{
    return info.kind == MediaFileInfo::ScreenRecording;
}

bool MediaFileInfoDelegate::showsRecordingPicture(const MediaFileInfo& info)
{
    return info.kind == MediaFileInfo::ScreenRecording && info.thumbnail.isNull();
}

// Zero counts as a known size and is formatted; only negative values give the dashes.
QString MediaFileInfoDelegate::sizeText(qint64 size)
{
    return size < 0 ? QStringLiteral("--") : NaloUtil::formatFileSize(size);
}

QRect MediaFileInfoDelegate::areaRect(const QStyleOptionViewItem& option, Area area) const
{
    return cardArea(option.rect, area);
}

// The order matters: the background would cover whatever was drawn before it, and the check mark
// and badge have to lie on top of the thumbnail. The base class is not called, so the style adds
// no selection or focus marking.
void MediaFileInfoDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    if (!index.isValid()) {
        return;
    }
    painter->save();
    drawBackground(painter, option, index);
    drawThumbnail(painter, option, index);
    drawCheck(painter, option, index);
    drawDurationBadge(painter, option, index);
    drawName(painter, option, index);
    drawInfo(painter, option, index);
    painter->restore();
}

void MediaFileInfoDelegate::drawBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    const QRect card = areaRect(option, CardArea);
    painter->save();
    if (showsRecordingPicture(recordOf(index))) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        QSvgRenderer picture(QString::fromLatin1(kRecordingPicture));
        // The picture is rendered to fill the card rectangle, so it takes the card's proportions.
        picture.render(painter, card);
    } else {
        painter->setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.addRoundedRect(card, 8, 8);
        painter->setPen(Qt::NoPen);
        painter->fillPath(path, kCardColor);
    }
    painter->restore();
}

void MediaFileInfoDelegate::drawThumbnail(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    const MediaFileInfo info = recordOf(index);
    if (info.thumbnail.isNull()) {
        return;
    }
    const QRect box = areaRect(option, ThumbnailBoxArea);
    const QRect card = areaRect(option, CardArea);
    // The thumbnail is fitted to the box width first, enlarging a small one, and reduced again if
    // it is then too high. A picture of 424 x 400 becomes 212 x 200 and then about 110 x 104; one
    // of 424 x 100 stays at 212 x 50.
    QPixmap picture = info.thumbnail.scaledToWidth(box.width(), Qt::FastTransformation);
    if (picture.height() > box.height()) {
        picture = picture.scaledToHeight(box.height(), Qt::FastTransformation);
    }
    QRect target(QPoint(0, 0), picture.size());
    target.moveCenter(card.center());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawPixmap(target, picture);
    painter->restore();
}

// The icon is drawn at 16 x 16 in the middle of the 40 x 40 check area, whatever its size in
// pixels. The area only positions the icon; editorEvent does not tell it apart from the rest of
// the card.
void MediaFileInfoDelegate::drawCheck(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    const QRect check = areaRect(option, CheckArea);
    const QPixmap icon(QString::fromLatin1(recordOf(index).checked ? kCheckedIcon : kUncheckedIcon));
    QRect target(0, 0, 16, 16);
    target.moveCenter(check.center());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawPixmap(target, icon);
    painter->restore();
}

void MediaFileInfoDelegate::drawDurationBadge(QPainter* painter, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    const MediaFileInfo info = recordOf(index);
    if (!showsDurationBadge(info)) {
        return;
    }
    const QRect card = areaRect(option, CardArea);
    painter->save();
    // The font has to be set before measuring, because the painter's metrics follow its current
    // font.
    painter->setFont(pixelFont(option.font, 14));
    const int textWidth = painter->fontMetrics().horizontalAdvance(info.durationText);
    // The badge is the text plus 4 px on either side, starts 12 px from the card's left edge and
    // ends 10 px above its bottom.
    const QRect badge(card.x() + 12, card.y() + card.height() - 30, textWidth + 8, 20);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kBadgeColor);
    painter->drawRoundedRect(badge, 4, 4);
    painter->setPen(kTextColor);
    painter->drawText(badge, Qt::AlignCenter, info.durationText);
    painter->restore();
}

void MediaFileInfoDelegate::drawName(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const QRect area = areaRect(option, NameArea);
    painter->save();
    painter->setFont(pixelFont(option.font, 16));
    painter->setPen(kTextColor);
    // The name is elided with the metrics of the 16 px font set above, so the shortened text fits
    // the width it is drawn in.
    const QString text = painter->fontMetrics().elidedText(recordOf(index).name, Qt::ElideRight, area.width());
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

void MediaFileInfoDelegate::drawInfo(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const MediaFileInfo info = recordOf(index);
    const QRect area = areaRect(option, InfoArea);
    painter->save();
    painter->setFont(pixelFont(option.font, 14));
    painter->setPen(kTextColor);
    const QString size = sizeText(info.size);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, size);

    const QRect bounds = painter->fontMetrics().boundingRect(size);
    // The line and the date follow the width of the size text. A text 50 px wide in an area
    // starting at 0 puts the line at 58 and the date at 67, which leaves 8 px on both sides of the
    // 1 px line.
    const int separatorX = area.x() + bounds.width() + 8;
    const QRect separator(separatorX, area.y() + (area.height() - bounds.height()) / 2, 1, bounds.height());
    painter->fillRect(separator, kTextColor);

    // The record's time is shown as the 32-bit seconds it fits into.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(static_cast<quint32>(info.time));
    const QString date = QLocale().toString(when, QLocale::ShortFormat);
    // This rectangle is built from two corners, which QRect treats as inclusive, so the date area
    // ends in the same column as the info area.
    const QRect dateArea(QPoint(separatorX + 9, area.y()), QPoint(area.right(), area.bottom()));
    painter->drawText(dateArea, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(date, Qt::ElideRight, dateArea.width()));
    painter->restore();
}

// Only the card reacts: the gap at the right and the name and info rows return false. Inside it
// mouse events are consumed, even those that emit nothing, and the mouse button is not checked. A
// press on the card that is released outside it produces no sigMouseReleased, so receivers must
// not count on the pair.
bool MediaFileInfoDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                        const QStyleOptionViewItem& option, const QModelIndex& index)
{
    Q_UNUSED(model);
    if (!isMouseEvent(event)) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (!areaRect(option, CardArea).contains(mouse->pos())) {
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // The signal carries the whole item rectangle, not the card; a receiver that needs the
        // card can pass it to cardArea.
        emit sigMousePressed(index, option.rect, 0);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        emit sigMouseReleased(index);
    }
    return true;
}
