/*
 * Draws the model table's cells, decides which rows can be used for the current m_editAction, and
 * reports presses, double clicks and renames as signals without writing the model. Row facts come
 * from sibling columns, the node and sometimes its open document; isUsableForAction(),
 * drawnDisabled() and modelPress() then turn them into decisions. In table mode 1 the greying and
 * the press handling both rest on isItemUsable(), so a row's look and its reaction change
 * together. Because painting runs that check too, the costlier lookups are done only for the
 * action that needs them.
 */
#include "ModelInfoDelegate.h"

#include "ModelInfo.h"
#include "ModelInfoModel.h"
#include "ModelNameEditor.h"
#include "ModelTableRules.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NlBaseResources.h"
#include "ProjectManagerLookup.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "ScanDocument.h"
#include "ScanSubProject.h"
#include "TablePaint.h"

#include <QCursor>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolTip>

using namespace modeltable;

namespace {

// The value travels as shared_ptr<void> and the cast checks no type, so NodeColumn must hold a
// ProjectNode. A missing value gives null, which callers test; otherwise the result keeps the node
// alive while they use it.
std::shared_ptr<nl::ProjectNode> rowNode(const QModelIndex& index)
{
    const QVariant value = index.sibling(index.row(), NodeColumn).data(Qt::DisplayRole);
    return std::static_pointer_cast<nl::ProjectNode>(value.value<std::shared_ptr<void>>());
}

// The open document of the node, asked of the table's model when it is a
// model table, else of the application's current project manager.
NaloDocument* openDocument(const QModelIndex& index, const std::shared_ptr<nl::ProjectNode>& node)
{
    if (auto* model = qobject_cast<const ModelInfoModel*>(index.model())) {
        return model->openDocument(node);
    }
    NaloProjectManager* manager = currentProjectManagerLookup()();
    return manager && node ? manager->findDocument(node) : nullptr;
}

bool cellBool(const QModelIndex& index, int column)
{
    return index.sibling(index.row(), column).data(Qt::DisplayRole).toBool();
}

} // namespace

ModelInfoDelegate::ModelInfoDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    nlInitBaseResources();
}

bool ModelInfoDelegate::isItemUsable(const QModelIndex& index) const
{
    RowFacts row;
    const std::shared_ptr<nl::ProjectNode> node = rowNode(index);
    row.hasNode = node != nullptr;
    if (!node) {
        return false;
    }
    row.kind = node->type();
    // Kinds 4 and 5 and actions outside 701 to 712 are judged by hasNode and kind alone: action
    // 712 on kind 4 returns here, with status, colour and document fields still at their defaults.
    if (m_editAction < 701 || m_editAction > 712 || row.kind == 4 || row.kind == 5) {
        return isUsableForAction(row, m_editAction);
    }
    row.status = index.sibling(index.row(), StatusColumn).data(Qt::DisplayRole).toInt();
    // Only this action needs properties or an open document; the others in the range are decided
    // by kind and status.
    if (m_editAction == 712) {
        if (row.kind == ScanKind) {
            std::string text;
            // colourRead becomes true only if the property was read, which 0 means, and its
            // trimmed text is a whole number: " 3 " gives 3 and true, "red" gives 0 and false.
            if (node->getProperty(nl::PropertyId::ColorType, text) == 0) {
                bool ok = false;
                row.colour = QString::fromStdString(text).trimmed().toLongLong(&ok);
                row.colourRead = ok;
            }
            // A node may report ScanKind without being a ScanSubProject; scanStep then keeps its
            // default.
            if (auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node)) {
                row.scanStep = scan->scanStep();
            }
        } else if (row.kind == ModelKind) {
            NaloDocument* document = openDocument(index, node);
            // Without an open document the model counts as not able to take a texture.
            row.documentCanTexture = document && document->canTexture();
        }
    }
    return isUsableForAction(row, m_editAction);
}

bool ModelInfoDelegate::isDrawnDisabled(const QModelIndex& index) const
{
    const bool alignableRow = cellBool(index, AlignableColumn);
    // Usability counts in mode 1 only; other modes pass true and save the node lookup.
    const bool usable = m_tableMode == 1 ? isItemUsable(index) : true;
    return drawnDisabled(alignableRow, m_tableMode, usable);
}

bool ModelInfoDelegate::hasKeyframeEdit(const QModelIndex& index) const
{
    const std::shared_ptr<nl::ProjectNode> node = rowNode(index);
    if (!node || node->type() != ScanKind) {
        return false;
    }
    // The icon needs the scan's document to be open and to be a ScanDocument; null passes through
    // the cast.
    auto* scan = qobject_cast<ScanDocument*>(openDocument(index, node));
    return scan && scan->hasOriginPointCloud();
}

void ModelInfoDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect cell = option.rect;
    const int column = index.column();
    const bool alignMode = m_tableMode == 2 || m_tableMode == 3;
    painter->save();
    if (option.state & QStyle::State_Selected) {
        tablepaint::selectionBar(*painter, cell, column, LeftMarginColumn, RightMarginColumn,
                                 alignMode ? QColor() : QColor(230, 69, 69));
    }
    const QRect content = contentRect(column, cell);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QVariant value = index.data(Qt::DisplayRole);
    switch (column) {
    case BatchCheckColumn: {
        QString picture = QStringLiteral(":/res/icon/button/icon_check_disable@2x.png");
        // Usability comes before the tick: a ticked row that cannot be used shows the disabled box
        // while its value stays set.
        if (isItemUsable(index)) {
            picture = value.toBool() ? QStringLiteral(":/res/icon/button/icon_check_select_white@2x.png")
                                     : QStringLiteral(":/res/icon/button/icon_check_normal@2x.png");
        }
        painter->drawPixmap(content, QPixmap(picture));
        break;
    }
    case FeatureCheckColumn:
    case MarkerCheckColumn: {
        painter->setRenderHint(QPainter::Antialiasing, true);
        // A ticked box shows its place in the align order instead of a tick mark, even on a row
        // that is not alignable, since that is tested only for empty boxes.
        if (value.toBool()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(content), 2, 2);
            painter->setPen(Qt::NoPen);
            painter->fillPath(path, QColor(QStringLiteral("#E64545")));
            const int order = index.sibling(index.row(), column == FeatureCheckColumn ? FeatureOrderColumn
                                                                                      : MarkerOrderColumn)
                                  .data(Qt::DisplayRole)
                                  .toInt();
            QFont font = painter->font();
            font.setPixelSize(12);
            painter->setFont(font);
            painter->setPen(QColor(QStringLiteral("#FFFFFF")));
            painter->drawText(content, Qt::AlignCenter, QString::number(order));
        } else {
            const bool disabled = !cellBool(index, AlignableColumn) && m_tableMode != 0;
            const QString picture = disabled ? QStringLiteral(":/res/icon/button/icon_check_disable@2x.png")
                                             : QStringLiteral(":/res/icon/button/icon_check_normal@2x.png");
            painter->drawPixmap(content, QPixmap(picture));
        }
        break;
    }
    case StatusColumn: {
        const int status = value.toInt();
        // Only 2, 3 and 5 have a disabled picture, so the check is skipped for the rest. A status
        // without a branch below, such as 1, leaves the path empty and draws nothing.
        const bool disabled = (status == 2 || status == 3 || status == 5) && isDrawnDisabled(index);
        QString picture;
        if (status == 0) {
            painter->fillRect(content, QColor(QStringLiteral("#575757")));
        } else if (status == 2 || status == 5) {
            picture = disabled ? QStringLiteral(":/res/icon/button/icon_engine_pointcloud_disable@2x.png")
                               : QStringLiteral(":/res/icon/button/icon_engine_pointcloud@2x.png");
        } else if (status == 3) {
            picture = disabled ? QStringLiteral(":/res/icon/button/icon_engine_net_disable@2x.png")
                               : QStringLiteral(":/res/icon/button/icon_engine_net@2x.png");
        } else if (status == 4) {
            picture = QStringLiteral(":/res/icon/button/icon_engine_picture@2x.png");
        } else if (status == 6) {
            picture = QStringLiteral(":/res/svg/icon_quenda_photo.svg");
        }
        if (!picture.isEmpty()) {
            painter->drawPixmap(content, QPixmap(picture));
        }
        break;
    }
    case NameColumn:
        if (cellBool(index, NameVisibleColumn)) {
            QFont font = painter->font();
            font.setPixelSize(14);
            painter->setFont(font);
            painter->setPen(isDrawnDisabled(index) ? QColor(QStringLiteral("#666666")) : QColor(Qt::white));
            const QString text = painter->fontMetrics().elidedText(value.toString(), Qt::ElideRight, cell.width(),
                                                                   Qt::TextShowMnemonic);
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        break;
    case KeyframeColumn:
        // Selection is tested first, so the document lookup runs for selected rows only.
        if ((option.state & QStyle::State_Selected) && hasKeyframeEdit(index)) {
            painter->drawPixmap(content, QPixmap(QStringLiteral(":/res/icon/button/icon_engine_frame.svg")));
            // Each paint of such a selected cell first removes the old tip; it comes back only
            // while the mouse is over the item.
            QToolTip::hideText();
            if (option.state & QStyle::State_MouseOver) {
                QToolTip::showText(QCursor::pos(), tr("关键帧编辑"));
            }
        }
        break;
    case FeatureColourColumn:
    case MarkerColourColumn: {
        QColor colour;
        // The colour is passed on as #AARRGGBB text, so alpha survives: the default
        // Qt::transparent becomes #00000000 and paints nothing visible.
        colour.setNamedColor(value.value<QColor>().name(QColor::HexArgb));
        painter->fillRect(content, colour);
        break;
    }
    case MoreColumn:
        painter->drawPixmap(content, QPixmap(alignMode
                                                 ? QStringLiteral(":/res/icon/button/icon_engine_more_disable.svg")
                                                 : QStringLiteral(":/res/icon/button/icon_start_more.svg")));
        break;
    default:
        break;
    }
    // Drawn last, so it lies over the cell's content; columns without a case get it too.
    tablepaint::bottomLine(*painter, cell, column, LeftMarginColumn, RightMarginColumn);
    painter->restore();
}

QWidget* ModelInfoDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    return index.column() == NameColumn ? modelnameeditor::create(parent) : nullptr;
}

void ModelInfoDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && index.column() == NameColumn) {
        line->setText(index.data(Qt::DisplayRole).toString());
    }
}

void ModelInfoDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && index.column() == NameColumn) {
        // The model argument is unused: the new name takes effect only when a receiver of the
        // signal stores it. The cast is needed because the signal is not const.
        emit const_cast<ModelInfoDelegate*>(this)->sigEidtedFinish(index, line->text());
    }
}

void ModelInfoDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && index.column() == NameColumn) {
        modelnameeditor::place(line, option.rect);
    }
}

bool ModelInfoDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const bool usable = m_tableMode == 1 ? isItemUsable(index) : true;
        // Each fact is looked up only in certain modes, usability in 1 and alignability in 2 and
        // 3; the rest pass fixed values.
        const bool alignableRow = (m_tableMode == 2 || m_tableMode == 3) ? cellBool(index, AlignableColumn) : false;
        const PressOutcome outcome = modelPress(m_tableMode, index.column(), usable, alignableRow);
        if (outcome.emitClicked) {
            emit sigClicked(index, static_cast<QMouseEvent*>(event)->pos(), option.rect);
        }
        return outcome.consumed;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        // Unlike presses, double clicks are sent in every mode and for unusable rows, so receivers
        // must check for themselves.
        emit sigDoubleClicked(index);
    }
    return false;
}
