/*
 * Draws a project as a card and turns mouse events on it into signals. paint() reads the whole
 * record from Qt::UserRole, asks projectlist::cardArea() for the rectangle of each piece and
 * passes it to the static draw helpers. editorEvent() resolves the mouse position with
 * cardHitArea() from the same item rectangle, so drawing and hit testing both rest on the
 * projectlist rules. The helpers change pen, brush, font and hints freely, relying on paint() to
 * save and restore the painter around them.
 */
#include "ProjectInfoIconDelegate.h"

#include "ProjectInfo.h"
#include "ProjectInfoListResources.h"
#include "ProjectListRules.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QEvent>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

ProjectInfoIconDelegate::ProjectInfoIconDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    nlPrj::registerProjectInfoTypes();
    initProjectInfoListResources();
}

void ProjectInfoIconDelegate::drawCardBackground(QPainter* painter, const QRect& picture)
{
    QPainterPath path;
    path.addRoundedRect(picture, 8, 8);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillPath(path, QColor(QStringLiteral("#292929")));
}

void ProjectInfoIconDelegate::drawHoverVeil(QPainter* painter, const QRect& picture)
{
    QPainterPath path;
    path.addRoundedRect(picture, 8, 8);
    painter->setRenderHint(QPainter::Antialiasing, true);
    // White at alpha 0x17, 23 of 255, lightens the picture by about 9 percent.
    painter->fillPath(path, QColor(0xFF, 0xFF, 0xFF, 0x17));
}

void ProjectInfoIconDelegate::drawName(QPainter* painter, const QRect& area, const QString& name)
{
    QFont font = painter->font();
    font.setPixelSize(16);
    painter->setFont(font);
    painter->setPen(QColor(QStringLiteral("#FFFFFF")));
    // Names wider than the area are cut at the right and end in an ellipsis.
    const QString text = painter->fontMetrics().elidedText(name, Qt::ElideRight, area.width());
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void ProjectInfoIconDelegate::drawInfoLine(QPainter* painter, const QRect& area, const nlPrj::ProjectInfo& info)
{
    QFont font = painter->font();
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(QColor(QStringLiteral("#FFFFFF")));
    const QString size = projectlist::sizeText(info.size);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, size);

    const QRect bounds = painter->fontMetrics().boundingRect(size);
    // The separator's place depends on the measured size text, so a longer size pushes the edit
    // time to the right.
    const int separatorX = area.x() + bounds.width() + 8;
    // The bar is 8 px shorter than the text and sits one pixel below the exact middle. With an
    // area 24 px high and text 20 px high, the bar is 12 px high and starts at (24 - 20 + 8) / 2 +
    // 1 = 7.
    const int separatorTop = area.y() + (area.height() - bounds.height() + 8) / 2 + 1;
    painter->fillRect(QRect(separatorX, separatorTop, 1, bounds.height() - 8), QColor(QStringLiteral("#FFFFFF")));

    // The time starts 8 px after the one-pixel bar and ends at the area's right edge. With the bar
    // at 60 and the right edge at 199 it starts at 69 and is 131 px wide, so its last pixel is
    // 199.
    const QRect time(separatorX + 1 + 8, area.y(), area.right() - separatorX - 8, area.height());
    painter->drawText(time, Qt::AlignLeft | Qt::AlignVCenter, projectlist::editTimeText(info.editTime));
}

void ProjectInfoIconDelegate::drawCheckMark(QPainter* painter, const QRect& area, bool checked)
{
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // QRect::center() rounds down, hence 7 and not 8: in a 24 px area at 0 the centre is 11 and
    // the icon covers 4 to 19, with 4 px free on both sides.
    const QRect icon(area.center().x() - 7, area.center().y() - 7, 16, 16);
    painter->drawPixmap(icon, QPixmap(projectlist::checkIcon(checked)));
}

void ProjectInfoIconDelegate::drawDownloadControl(QPainter* painter, const QRect& area, float progress)
{
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Until some progress is reported there is no ring, just the download icon filling the area.
    if (progress <= 0.0f) {
        const QIcon& download = projectListIcon(QStringLiteral(":/res/icon/button/icon_project_download.svg"));
        painter->drawPixmap(area, download.pixmap(area.size()));
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The pen is 2 px wide and centred on the outline, so the ring is drawn 1 px inside the area
    // to keep its outer half from spilling over.
    const QRectF ring = QRectF(area).adjusted(1, 1, -1, -1);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QColor(QStringLiteral("#3C3C3C")), 2));
    painter->drawEllipse(ring);
    painter->setPen(QPen(QColor(QStringLiteral("#FFFFFF")), 2));
    // The white arc goes over the full grey circle. drawArc() takes angles in sixteenths of a
    // degree, so a full turn is 5760.
    painter->drawArc(ring, projectlist::kRingStartAngle, projectlist::ringSpan(progress));
    const QRect arrow(area.center().x() - 5, area.center().y() - 5, 12, 12);
    const QIcon& arrowIcon = projectListIcon(QStringLiteral(":/res/icon/button/icon_project_arrow.svg"));
    painter->drawPixmap(arrow, arrowIcon.pixmap(QSize(12, 12)));
}

void ProjectInfoIconDelegate::drawIconButton(QPainter* painter, const QRect& area, const QString& icon, int iconSize,
                                             const QColor& colour, bool antialiased)
{
    // The hint is set in both directions: passing false turns off the antialiasing that an earlier
    // piece of the same card switched on.
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawRoundedRect(area, 4, 4);
    // Centres the icon: a 20 px icon in a 28 px button starts 4 px from the left and top edges.
    const QRect target(area.x() + (area.width() - iconSize) / 2, area.y() + (area.height() - iconSize) / 2, iconSize,
                       iconSize);
    painter->drawPixmap(target, projectListIcon(icon).pixmap(QSize(iconSize, iconSize)));
}

void ProjectInfoIconDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    using namespace projectlist;
    const nlPrj::ProjectInfo info = index.data(Qt::UserRole).value<nlPrj::ProjectInfo>();
    const QRect item = option.rect;
    painter->save();

    // Card and picture.
    const QRect picture = cardArea(item, PictureArea);
    drawCardBackground(painter, picture);
    if (!info.preview.isNull()) {
        QPixmap shown = info.preview;
        // A preview at least as high as the picture area is shrunk to 2 px less, keeping its
        // proportions; for an area of 100 px it becomes 98 px high. Lower previews are drawn at
        // their own size.
        if (shown.height() >= picture.height()) {
            shown = shown.scaledToHeight(picture.height() - 2, Qt::FastTransformation);
        }
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QRect target(picture.x() + (picture.width() - shown.width()) / 2,
                           picture.y() + (picture.height() - shown.height()) / 2, shown.width(), shown.height());
        painter->drawPixmap(target, shown);
    }
    // paint() is const while emitting a signal is not, hence the cast. Directly connected slots
    // run in the middle of this paint, and again at each repaint while the mouse stays over the
    // card.
    if (option.state & QStyle::State_MouseOver) {
        // Reported from here: the grid restarts its tooltip delay on it.
        emit const_cast<ProjectInfoIconDelegate*>(this)->sigMouseHovered(item, QCursor::pos(), info.needsDownload);
        drawHoverVeil(painter, picture);
    }

    drawName(painter, cardArea(item, NameArea), info.name);

    // The button over the picture's lower right corner.
    const QRect button = cardArea(item, MoreArea);
    // One corner holds either button: delete for a demo project still to be downloaded, more for
    // the others. Each has its own hide flag.
    if (info.needsDownload) {
        if (!m_hideDeleteBtn) {
            drawIconButton(painter, button, QStringLiteral(":/res/icon/button/icon_start_delete.svg"), 20,
                           QColor(QStringLiteral("#3D3D3D")), true);
        }
    } else if (!m_hideMoreBtn) {
        drawIconButton(painter, button, QStringLiteral(":/res/icon/button/icon_start_more.svg"), 16,
                       QColor(QStringLiteral("#3D3D3D")), false);
    }

    drawInfoLine(painter, cardArea(item, InfoArea), info);

    const QRect status = cardArea(item, StatusArea);
    if (info.needsDownload) {
        drawDownloadControl(painter, status, info.downloadProgress);
    } else {
        drawCheckMark(painter, status, info.checked);
    }
    painter->restore();
}

// Returning true tells the view that the delegate has consumed the event. Events other than the
// four mouse types are declined at once, which also makes the cast to QMouseEvent below valid.
bool ProjectInfoIconDelegate::editorEvent(QEvent* event, QAbstractItemModel* /*model*/,
                                          const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // What lies under the mouse depends on the download state, so the hit test needs it as well as
    // the position.
    const bool needsDownload = index.data(Qt::UserRole).value<nlPrj::ProjectInfo>().needsDownload;
    const int area = projectlist::cardHitArea(option.rect, mouse->pos(), needsDownload);
    const bool handled = projectlist::cardAreaHandled(area);
    if (type == QEvent::MouseButtonPress) {
        // Sent for a press anywhere on the card; the receiver decides by the area code.
        emit sigMousePressed(index, projectlist::cardArea(option.rect, projectlist::PictureArea), area);
    } else if (type == QEvent::MouseButtonRelease) {
        // Unlike a press, a release is reported without its area.
        emit sigMouseReleased(index);
    } else if (type == QEvent::MouseButtonDblClick && !handled) {
        // Double clicks on areas that handle their own presses are dropped, so two quick clicks on
        // such a control do not count as a double click on the card.
        emit sigDoubleClicked(index);
    }
    return handled;
}

QWidget* ProjectInfoIconDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                               const QModelIndex& /*index*/) const
{
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("ProjectNameEditor"));
    editor->setMaxLength(projectlist::kNameMaxLength);
    editor->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return editor;
}

void ProjectInfoIconDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // A card has a single index for all its fields, so the name is taken from the whole
        // record.
        line->setText(index.data(Qt::UserRole).value<nlPrj::ProjectInfo>().name);
    }
}

void ProjectInfoIconDelegate::setModelData(QWidget* editor, QAbstractItemModel* /*model*/,
                                           const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // Emitted on each commit, even if the text is empty or unchanged; checking it is up to the
        // receiver.
        emit const_cast<ProjectInfoIconDelegate*>(this)->sigEditFinished(index, line->text());
    }
}

void ProjectInfoIconDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                   const QModelIndex& /*index*/) const
{
    const QRect name = projectlist::cardArea(option.rect, projectlist::NameArea);
    editor->setFixedWidth(name.width());
    // The editor keeps its own height and is centred on the name line, so it may reach above or
    // below it.
    editor->move(name.x(), name.y() + (name.height() - editor->height()) / 2);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // The view selects the whole text while opening the editor, after this call, so the
        // selection is cleared once control is back in the event loop. With the editor as context
        // object, the call is dropped if the editor is destroyed first.
        QTimer::singleShot(0, line, [line] { line->deselect(); });
    }
}
