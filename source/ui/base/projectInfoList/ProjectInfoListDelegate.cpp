/*
 * Draws the project table cell by cell and reports mouse actions and finished renames as signals.
 * The column number selects what is painted: check or download state, preview, name, edit time,
 * size and the row's button. A column's own value comes from Qt::DisplayRole, while the download
 * state comes from the whole record under Qt::UserRole. Editing is limited to the name column, and
 * the edited text leaves by signal without touching the model.
 */
#include "ProjectInfoListDelegate.h"

#include "ProjectInfo.h"
#include "ProjectInfoListResources.h"
#include "ProjectListRules.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QTimer>

namespace {

// Draws with the style of the widget that owns the cell, so that widget's style sheet applies; the
// application style is the fallback when the option names no widget. The cell's own state flags,
// such as hover, are passed on with the enabled flag added.
void drawFlatButton(QPainter* painter, const QStyleOptionViewItem& option, const QIcon& icon, int iconSize)
{
    QStyleOptionButton button;
    button.rect = option.rect;
    button.state = option.state | QStyle::State_Enabled;
    button.features = QStyleOptionButton::Flat;
    button.icon = icon;
    button.iconSize = QSize(iconSize, iconSize);
    QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
}

// Leaves font and pen changed on the painter; paint() restores them after the cell.
void setCellFont(QPainter* painter)
{
    QFont font = painter->font();
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(QColor(QStringLiteral("#FFFFFF")));
}

} // namespace

ProjectInfoListDelegate::ProjectInfoListDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    nlPrj::registerProjectInfoTypes();
    initProjectInfoListResources();
}

void ProjectInfoListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const QRect cell = option.rect;
    const int column = index.column();
    painter->save();
    // Filled first, so that the cell's content is drawn on top of the selection colour.
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(cell, QColor(QStringLiteral("#1E1E1E")));
    }
    const nlPrj::ProjectInfo info = index.data(Qt::UserRole).value<nlPrj::ProjectInfo>();
    switch (column) {
    case 0:
        // Column 0 has three looks: the check icon for a project on disk, a progress ring once a
        // demo download has received something, and before that the download icon.
        if (!info.needsDownload) {
            const bool checked = index.data(Qt::DisplayRole).toBool();
            drawFlatButton(painter, option, projectListIcon(projectlist::checkIcon(checked)), 16);
        } else if (info.downloadProgress > 0.0f) {
            // The empty icon draws just the button's background, over which the ring and arrow are
            // painted.
            drawFlatButton(painter, option, QIcon(), 16);
            // A 22 px circle with a 2 px pen covers 24 px in all, centred in the cell. In a cell
            // 48 px wide the circle runs from 13 to 35 and its stroke from 12 to 36.
            const QRectF ring(cell.x() + (cell.width() - 24) / 2 + 1, cell.y() + (cell.height() - 24) / 2 + 1, 22, 22);
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(QColor(QStringLiteral("#3C3C3C")), 2));
            painter->drawEllipse(ring);
            painter->setPen(QPen(QColor(QStringLiteral("#FFFFFF")), 2));
            painter->drawArc(ring, projectlist::kRingStartAngle, projectlist::ringSpan(info.downloadProgress));
            const QRect arrow(cell.x() + (cell.width() - 12) / 2, cell.y() + (cell.height() - 12) / 2, 12, 12);
            const QIcon& arrowIcon = projectListIcon(QStringLiteral(":/res/icon/button/icon_project_arrow.svg"));
            painter->drawPixmap(arrow, arrowIcon.pixmap(QSize(12, 12)));
        } else {
            drawFlatButton(painter, option,
                           projectListIcon(QStringLiteral(":/res/icon/button/icon_project_download.svg")), 24);
        }
        break;
    case 1: {
        const QRect square(cell.x() + (cell.width() - 32) / 2, cell.y() + (cell.height() - 32) / 2, 32, 32);
        QPainterPath path;
        path.addRoundedRect(square, 4, 4);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->fillPath(path, QColor(QStringLiteral("#292929")));
        QPixmap preview = index.data(Qt::DisplayRole).value<QPixmap>();
        if (!preview.isNull()) {
            // Fits the preview into the 32 px square in two steps, width first, then height if it
            // is still too tall. A picture of 170 by 340 becomes 30 by 60 and then 15 by 30, while
            // one of 170 by 96 stays at 30 by 17.
            preview = preview.scaledToWidth(30, Qt::SmoothTransformation);
            if (preview.height() >= 32) {
                preview = preview.scaledToHeight(30, Qt::SmoothTransformation);
            }
            painter->drawPixmap(square.x() + (square.width() - preview.width()) / 2,
                                square.y() + (square.height() - preview.height()) / 2, preview);
        }
        break;
    }
    case 2: {
        setCellFont(painter);
        // Leaves 16 px free before the next column; updateEditorGeometry() makes the editor
        // narrower by the same amount, so it covers just the text.
        const QRect text = cell.adjusted(0, 0, -16, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                            text.width()));
        break;
    }
    case 3:
        setCellFont(painter);
        // The cell value is the raw number of seconds, turned into text only here; a value that
        // does not convert counts as 0.
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                          projectlist::editTimeText(index.data(Qt::DisplayRole).toUInt()));
        break;
    case 4:
        setCellFont(painter);
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                          projectlist::sizeText(index.data(Qt::DisplayRole).toLongLong()));
        break;
    case 5:
        drawFlatButton(painter, option,
                       projectListIcon(info.needsDownload ? QStringLiteral(":/res/icon/button/icon_start_delete.svg")
                                                : QStringLiteral(":/res/icon/button/icon_start_more.svg")),
                       28);
        break;
    default: break;
    }
    // Column 8 gets no line, in keeping with the header, which paints nothing for that section.
    // Elsewhere the rectangle between the bottom corners gives a line one pixel high.
    if (column != 8) {
        painter->fillRect(QRect(cell.bottomLeft(), cell.bottomRight()), QColor(QStringLiteral("#393939")));
    }
    painter->restore();
}

// Works by column alone, without a hit test inside the cell. The result does not depend on the
// event type: in a handled column each event that arrives here is reported as consumed.
bool ProjectInfoListDelegate::editorEvent(QEvent* event, QAbstractItemModel* /*model*/,
                                          const QStyleOptionViewItem& /*option*/, const QModelIndex& index)
{
    const int column = index.column();
    if (event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Sent for moves over any column; the column and download state let the receiver choose
        // what to show.
        emit sigMouseHovered(mouse->globalPos(), column,
                             index.data(Qt::UserRole).value<nlPrj::ProjectInfo>().needsDownload);
    }
    const bool handled = projectlist::tableColumnHandled(column);
    if (event->type() == QEvent::MouseButtonPress) {
        // Sent for every column, handled or not, so the receiver has to look at the index.
        emit sigMousePressed(index);
    } else if (event->type() == QEvent::MouseButtonDblClick && !handled) {
        emit sigDoubleClicked(index);
    }
    return handled;
}

QWidget* ProjectInfoListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                               const QModelIndex& index) const
{
    // With a null editor the view opens nothing, so the other columns cannot be edited.
    if (index.column() != 2) {
        return nullptr;
    }
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("ProjectNameEditor"));
    editor->setMaxLength(projectlist::kNameMaxLength);
    editor->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return editor;
}

void ProjectInfoListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // createEditor() admits column 2 alone, so the display value here is the name.
        line->setText(index.data(Qt::DisplayRole).toString());
    }
}

void ProjectInfoListDelegate::setModelData(QWidget* editor, QAbstractItemModel* /*model*/,
                                           const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // The cast is needed because this override is const and the signal is not. The text goes
        // out as typed, even if empty or unchanged.
        emit const_cast<ProjectInfoListDelegate*>(this)->sigEditFinished(index, line->text());
    }
}

void ProjectInfoListDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                   const QModelIndex& /*index*/) const
{
    const QRect cell = option.rect;
    editor->setFixedWidth(cell.width() - 16);
    // The editor keeps its own height and is centred vertically in the row.
    editor->move(cell.x(), cell.y() + (cell.height() - editor->height()) / 2);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // Delayed until the event loop runs again, because the view selects all the text after
        // placing the editor; the user then starts with nothing selected.
        QTimer::singleShot(0, line, [line] { line->deselect(); });
    }
}
