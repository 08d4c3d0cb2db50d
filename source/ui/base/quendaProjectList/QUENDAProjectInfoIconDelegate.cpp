/*
 * Draws project cards in a grid and turns mouse events on them into signals. paint works in
 * layers, from background and picture through the hover veil to texts, buttons and badge, so the
 * order of its steps decides what covers what. Rectangles and press codes come from quendacard,
 * which keeps the painted, pressed and edited places aligned. The project's data is read from the
 * model under Qt::UserRole on each paint, so the delegate holds no copy between calls.
 */
#include "QUENDAProjectInfoIconDelegate.h"

#include "DelegateHelpers.h"
#include "ProjectInfo.h"
#include "ProjectInfoListResources.h"
#include "ProjectListRules.h"
#include "QuendaCardRules.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initQuendaProjectListResourcesOnce()
{
    Q_INIT_RESOURCE(quendaprojectlist);
}

namespace {

using delegatehelp::isMouseEvent;
using delegatehelp::pixelFont;

const char* const kFailureImage = ":/res/icon/tip/img_false@2x.png";
const char* const kMoreIcon = ":/res/icon/button/icon_start_more.svg";
const char* const kDeleteIcon = ":/res/icon/button/icon_start_delete.svg";

const QColor kTextColor(0xFF, 0xFF, 0xFF);
const QColor kMoreColor(0x3D, 0x3D, 0x3D);
const QColor kDeleteColor(0x33, 0x33, 0x33);
const QColor kBadgeColor(0xE6, 0x45, 0x45);

// Fits the preview into the picture with its proportions kept, and draws smaller ones at their own
// size. For a 228 by 156 picture, a 1000 by 200 preview first becomes 760 by 152, then about 224
// by 45.
void drawPreview(QPainter* painter, const QRect& picture, const QPixmap& preview)
{
    if (preview.isNull()) {
        return;
    }
    QPixmap shown = preview;
    // A preview exactly as high as the picture is reduced too, which leaves a margin of 2 pixels
    // above and below.
    if (shown.height() >= picture.height()) {
        shown = shown.scaledToHeight(picture.height() - 4, Qt::FastTransformation);
    }
    // Must come after the height step, since it tests the width that step produced.
    if (shown.width() >= picture.width()) {
        shown = shown.scaledToWidth(picture.width() - 4, Qt::FastTransformation);
    }
    QRect target(QPoint(0, 0), shown.size());
    target.moveCenter(picture.center());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawPixmap(target, shown);
    painter->restore();
}

// Size, a separator as high as the size text, and the date.
void drawInfo(QPainter* painter, const QRect& area, const QFont& base, const nlPrj::ProjectInfo& info)
{
    painter->save();
    painter->setFont(pixelFont(base, 14));
    painter->setPen(kTextColor);
    const QString size = projectlist::sizeText(info.size);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, size);
    const QRect bounds = painter->fontMetrics().boundingRect(size);
    // The line follows the measured text. With area.x() 0 and a text 40 wide it stands at 48, and
    // the date starts at 57, leaving 8 free pixels on both sides.
    const QRect separator(area.x() + bounds.width() + 8, area.y() + (area.height() - bounds.height()) / 2, 1,
                          bounds.height());
    painter->fillRect(separator, kTextColor);
    const QString date =
        QLocale().toString(QDateTime::fromSecsSinceEpoch(info.editTime), QLocale::ShortFormat);
    // This QRect constructor takes inclusive corners, so right() and bottom() end the date exactly
    // at the area's edge.
    const QRect dateArea(QPoint(separator.x() + 9, area.y()), QPoint(area.right(), area.bottom()));
    // A longer size text leaves less room for the date, so the date is shortened with an ellipsis
    // instead of running out of the card.
    painter->drawText(dateArea, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(date, Qt::ElideRight, dateArea.width()));
    painter->restore();
}

void drawImportedBadge(QPainter* painter, const QRect& item, const QFont& base)
{
    const QString text = QUENDAProjectInfoIconDelegate::importedText();
    painter->save();
    // Set before measuring, because fontMetrics describes the painter's current font and the
    // badge's width depends on the result.
    painter->setFont(pixelFont(base, 9));
    const int textWidth = painter->fontMetrics().boundingRect(text).width();
    const QRect badge = quendacard::importedBadge(item, textWidth);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kBadgeColor);
    painter->drawRoundedRect(badge, 4, 4);
    // The pen was switched off to draw the badge without an outline; drawText needs one again.
    painter->setPen(kTextColor);
    painter->drawText(badge, Qt::AlignCenter, text);
    painter->restore();
}

} // namespace

QUENDAProjectInfoIconDelegate::QUENDAProjectInfoIconDelegate(QObject* parent)
    : ProjectInfoIconDelegate(parent)
{
    static std::once_flag once;
    // Registers the resource file once per process, however many delegates are created. The icon
    // paths above depend on registered resources.
    std::call_once(once, initQuendaProjectListResourcesOnce);
    initProjectInfoListResources();
}

QString QUENDAProjectInfoIconDelegate::importedText()
{
    return tr("已导入");
}

QString QUENDAProjectInfoIconDelegate::failureText()
{
    // Passing both texts in one arg call replaces the markers in a single pass, so a percent
    // sequence inside a translation is not substituted again.
    return QStringLiteral("%1 \n %2").arg(tr("工程数据获取失败"), tr("重新连接重试"));
}

void QUENDAProjectInfoIconDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    if (!index.isValid()) {
        return;
    }
    const nlPrj::ProjectInfo info = index.data(Qt::UserRole).value<nlPrj::ProjectInfo>();
    const QRect item = option.rect;
    const QRect picture = quendacard::area(item, quendacard::PictureArea);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);

    painter->save();
    // Steps that change the painter sit in their own save and restore, so fonts, pens and hints do
    // not leak into the next step or the next card. An added early return would have to keep the
    // pairs balanced.
    painter->save();
    drawCardBackground(painter, picture);
    painter->restore();
    // A failed fetch swaps the preview for the failure picture, adds a text further down and
    // leaves out the info line and check mark. Name, buttons and badge do not depend on it.
    if (info.fetchFailed) {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawPixmap(quendacard::area(item, quendacard::FailureImageArea),
                            QPixmap(QString::fromLatin1(kFailureImage)));
        painter->restore();
    } else {
        drawPreview(painter, picture, info.preview);
    }
    // Drawn after the picture but before the failure text, buttons and check mark, so the veil
    // does not dim those.
    if (hovered) {
        painter->save();
        drawHoverVeil(painter, picture);
        painter->restore();
    }

    if (info.fetchFailed) {
        painter->save();
        painter->setFont(pixelFont(option.font, 10));
        painter->setPen(kTextColor);
        painter->drawText(quendacard::area(item, quendacard::FailureTextArea), Qt::AlignCenter, failureText());
        painter->restore();
    }

    painter->save();
    painter->setFont(pixelFont(option.font, 16));
    drawName(painter, quendacard::area(item, quendacard::NameArea), info.name);
    painter->restore();

    const QRect button = quendacard::area(item, quendacard::ButtonArea);
    if (!hideMoreBtn()) {
        painter->save();
        drawIconButton(painter, button, QString::fromLatin1(kMoreIcon), 16, kMoreColor, false);
        painter->restore();
    }
    if (!info.fetchFailed) {
        drawInfo(painter, quendacard::area(item, quendacard::InfoArea), option.font, info);
        painter->save();
        drawCheckMark(painter, quendacard::area(item, quendacard::CheckArea), info.checked);
        painter->restore();
    }
    // Shares its rectangle with the "more" button. Being painted later, it covers that button on a
    // hovered card when both are enabled.
    if (!hideDeleteBtn() && hovered) {
        painter->save();
        drawIconButton(painter, button, QString::fromLatin1(kDeleteIcon), 16, kDeleteColor, true);
        painter->restore();
    }
    if (info.imported) {
        drawImportedBadge(painter, item, option.font);
    }
    painter->restore();
}

// Presses and releases are signalled whatever was hit; only the double click depends on the area.
// Returning true tells the view that the event was consumed, and events other than mouse events
// are declined at once.
bool QUENDAProjectInfoIconDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                                const QStyleOptionViewItem& option, const QModelIndex& index)
{
    Q_UNUSED(model);
    if (!isMouseEvent(event)) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const int code = quendacard::hitCode(option.rect, mouse->pos());
    const bool handledHere = quendacard::handled(code);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        emit sigMousePressed(index, quendacard::area(option.rect, quendacard::PictureArea), code);
        break;
    case QEvent::MouseButtonRelease:
        emit sigMouseReleased(index);
        break;
    case QEvent::MouseButtonDblClick:
        // Two quick presses on a control therefore do not also count as a double click on the
        // project.
        if (!handledHere) {
            emit sigDoubleClicked(index);
        }
        break;
    default:
        break;
    }
    return handledHere;
}

void QUENDAProjectInfoIconDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                         const QModelIndex& index) const
{
    Q_UNUSED(index);
    const QRect name = quendacard::area(option.rect, quendacard::NameArea);
    editor->setFixedWidth(name.width());
    // The editor keeps its own height and is centred on the name: in a name area at y 164 and 24
    // high, an editor 20 high goes to y 166.
    editor->move(name.x(), name.y() + (name.height() - editor->height()) / 2);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // The view selects all text in a line edit after placing it, so the deselect has to wait
        // for the event loop. With line as the context object, the call is dropped if the editor
        // is destroyed first.
        QTimer::singleShot(0, line, [line]() { line->deselect(); });
    }
}
