/*
 * Paints the project table's header by hand, section by section. A sort change arrives through
 * sortIndicatorChanged, is stored by the slot and shows at the next paint; the check state takes
 * the same path through setCheckState(). The header only displays both states: it neither sorts
 * rows nor counts checked ones itself.
 */
#include "ProjectInfoHorizontalHeader.h"

#include "LogRecord.h"
#include "ProjectInfoListResources.h"
#include "ProjectListRules.h"

#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTextOption>

ProjectInfoHorizontalHeader::ProjectInfoHorizontalHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    initProjectInfoListResources();
    connect(this, &QHeaderView::sortIndicatorChanged, this, &ProjectInfoHorizontalHeader::slotSortIndicatorChanged);
}

void ProjectInfoHorizontalHeader::setCheckState(int state)
{
    m_checkState = state;
    // Sections are painted on the viewport, so the viewport is what must be updated.
    viewport()->update();
}

QString ProjectInfoHorizontalHeader::sectionTitle(int logicalIndex)
{
    switch (logicalIndex) {
    case 2: return tr("名称");
    case 3: return tr("最后修改时间1");
    case 4: return tr("大小");
    case 5: return tr("更多操作");
    default: return QString();
    }
}

void ProjectInfoHorizontalHeader::slotSortIndicatorChanged(int logicalIndex, Qt::SortOrder order)
{
    NL_INFO << "[sort changed]" << logicalIndex << " " << static_cast<int>(order);
    m_sortColumn = logicalIndex;
    m_sortOrder = order;
    // The whole viewport is repainted because two sections change: the one that loses the active
    // arrow and the one that gains it.
    viewport()->update();
}

void ProjectInfoHorizontalHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (logicalIndex == 8) {
        return;
    }
    // The painter is shared by all sections, so font, pen and render hints are put back at the
    // end.
    painter->save();
    QFont font = painter->font();
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(QColor(QStringLiteral("#CCCCCC")));
    QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
    textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    switch (logicalIndex) {
    case 0: {
        QStyleOptionButton button;
        button.rect = rect;
        button.state = QStyle::State_Enabled;
        button.features = QStyleOptionButton::Flat;
        const QString icon = projectlist::headerCheckIcon(m_checkState);
        if (!icon.isEmpty()) {
            button.icon = projectListIcon(icon);
        }
        button.iconSize = QSize(16, 16);
        style()->drawControl(QStyle::CE_PushButton, &button, painter, this);
        break;
    }
    case 2:
    case 3:
    case 4: {
        const QString title = sectionTitle(logicalIndex);
        painter->drawText(QRectF(rect), title, textOption);
        const int titleWidth = painter->fontMetrics().boundingRect(title).width();
        // A 16 px square, 4 px right of the title and centred in height: in a section 40 px high
        // it starts 12 px from the top.
        const QRect indicator(rect.x() + titleWidth + 4, rect.y() + (rect.height() - 16) / 2, 16, 16);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QString arrow = projectlist::sortIndicatorIcon(logicalIndex, m_sortColumn, m_sortOrder);
        painter->drawPixmap(indicator, QPixmap(arrow));
        break;
    }
    case 5: painter->drawText(rect, Qt::AlignCenter, sectionTitle(5)); break;
    default: break;
    }
    // A rectangle spanned by the two bottom corners is one pixel high, which makes the separator
    // line under the section.
    painter->fillRect(QRect(rect.bottomLeft(), rect.bottomRight()), QColor(QStringLiteral("#393939")));
    painter->restore();
}

void ProjectInfoHorizontalHeader::changeEvent(QEvent* event)
{
    // Titles are translated while painting, so a repaint is enough to show the new language.
    if (event->type() == QEvent::LanguageChange) {
        viewport()->update();
    }
    QHeaderView::changeEvent(event);
}
