#include "NlComboBox.h"

#include "NlBaseResources.h"

#include <QAbstractItemView>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

QIcon blankMarkIcon()
{
    QPixmap blank(12, 12);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

} // namespace

namespace nl {

NlComboBox::NlComboBox(QWidget* parent)
    : QComboBox(parent)
{
    nlInitBaseResources();
    setObjectName(QStringLiteral("NlComboBox"));
    setIconSize(QSize(12, 12));
    QWidget* popup = view()->window();
    popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    popup->setAttribute(Qt::WA_TranslucentBackground);
    view()->setCursor(Qt::PointingHandCursor);
    setItemDelegate(new QStyledItemDelegate(this));
    connect(this, SIGNAL(currentIndexChanged(int)), this, SLOT(slotCurrentIndexChanged(int)));
}

void NlComboBox::addItemWithMark(const QString& text, const QVariant& data)
{
    addItem(blankMarkIcon(), text, data);
}

void NlComboBox::addItemWithMark(bool enabled, const QString& text, const QVariant& data)
{
    addItemWithMark(text, data);
    if (!enabled) {
        disableItem(count() - 1);
    }
}

void NlComboBox::disableItem(int row)
{
    auto* standard = qobject_cast<QStandardItemModel*>(model());
    QStandardItem* item = standard ? standard->item(row, 0) : nullptr;
    if (!item) {
        return;
    }
    item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    item->setForeground(QColor(125, 125, 125));
}

void NlComboBox::enableItem(int row)
{
    auto* standard = qobject_cast<QStandardItemModel*>(model());
    QStandardItem* item = standard ? standard->item(row, 0) : nullptr;
    if (!item) {
        return;
    }
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setForeground(QColor(Qt::white));
}

QVariant NlComboBox::itemDataAt(int index) const
{
    if (index < 0) {
        return QVariant();
    }
    return itemData(index, Qt::UserRole);
}

void NlComboBox::setCurrentIndexIfAllowed(int index)
{
    if (m_indexChangeAllowed) {
        setCurrentIndex(index);
    }
}

void NlComboBox::slotCurrentIndexChanged(int index)
{
    if (m_markedIndex >= 0 && m_markedIndex < count()) {
        setItemIcon(m_markedIndex, blankMarkIcon());
    }
    if (index >= 0 && index < count()) {
        setItemIcon(index, QIcon(QStringLiteral(":/res/svg/menuYesHover.svg")));
    }
    m_markedIndex = index;
}

void NlComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentIcon = QIcon();
    option.iconSize = QSize();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace nl
