#include "NlComboBox.h"

#include "NlBaseResources.h"

#include <QAbstractItemView>
#include <QKeyEvent>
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

// Escape while the drop-down list is open closes the list and does nothing
// else. The list's own handling hides it on the shortcut override without
// taking the key, so the window's shortcuts then see an Escape with no list
// open (the scan panel's cancel, for one). Here the override is taken, and
// the key press that follows closes the list.
class ListEscapeGuard : public QObject
{
public:
    explicit ListEscapeGuard(QComboBox* combo)
        : QObject(combo)
        , m_combo(combo)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && m_combo->view()->isVisible()
            && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            event->accept();
            if (type == QEvent::KeyPress) {
                m_combo->hidePopup();
            }
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QComboBox* m_combo;
};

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
    // Installed after the list's own filter, so it sees the keys first.
    auto* guard = new ListEscapeGuard(this);
    view()->installEventFilter(guard);
    popup->installEventFilter(guard);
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
