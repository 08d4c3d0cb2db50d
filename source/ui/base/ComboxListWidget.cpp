/*
 * Keeps each row twice: as a QListWidgetItem with the display text and the caller's data, and as a
 * row widget in m_rows with the lookup text and the choice mark. Both share one index, so an
 * insertion or removal must touch both at the same position. Text lookups read m_rows, data
 * lookups read the items. m_busy is raised while a row is added or removed, when the two can
 * differ in length.
 */
#include "ComboxListWidget.h"

#include "ComboxListItem.h"

#include <QHBoxLayout>
#include <QLabel>

ComboxListWidget::ComboxListWidget(int width, QWidget* parent)
    : QListWidget(parent)
    , m_width(width)
{
    // Item text has the colour of its background, so the display text that the list paints itself
    // does not show behind the row widget.
    setStyleSheet(QStringLiteral("QListWidget{ background-color: #373737; border-radius: 4px; outline: 0px;}"
                                 "\t\t\t\t   QListWidget::item{color: #373737; border-radius: 4px; "
                                 "background-color: #373737; }"));
    setFixedWidth(width);
}

// The list owns the returned widget, but the item belongs to nobody until the caller inserts it.
// That must happen before setItemWidget, which needs an item already in the list.
ComboxListItem* ComboxListWidget::makeRow(const QString& text, const QString& key, const QVariant& data,
                                          QListWidgetItem** item)
{
    auto* row = new ComboxListItem(m_width, text, key, this);
    row->setFixedSize(m_width, 32);
    *item = new QListWidgetItem;
    (*item)->setData(Qt::DisplayRole, text);
    (*item)->setData(Qt::UserRole, data);
    (*item)->setSizeHint(QSize(m_width, 32));
    return row;
}

void ComboxListWidget::addItem(const QString& text, const QString& key, const QVariant& data)
{
    m_busy = true;
    QListWidgetItem* item = nullptr;
    ComboxListItem* row = makeRow(text, key, data, &item);
    QListWidget::addItem(item);
    setItemWidget(item, row);
    if (key == QLatin1String("set")) {
        // The index is looked up at click time because positions shift: with rows A, B, C and A
        // removed, closing C reports 1, not 2. Among equal texts the first row is reported.
        connect(row, &ComboxListItem::sigClickDeleteBtn, this,
                [this](const QString& t) { emit sigRemoveItem(indexOfText(t)); });
    }
    m_rows.append(row);
    m_busy = false;
}

void ComboxListWidget::insertItem(const QString& text, const QString& key, int row, const QVariant& data)
{
    if (row < 0 || row > m_rows.size()) {
        return;
    }
    m_busy = true;
    QListWidgetItem* item = nullptr;
    ComboxListItem* widget = makeRow(text, key, data, &item);
    QListWidget::insertItem(row, item);
    setItemWidget(item, widget);
    m_rows.insert(row, widget);
    m_busy = false;
}

void ComboxListWidget::insertSeparator(int row)
{
    if (row < 0 || row > m_rows.size()) {
        return;
    }
    m_busy = true;
    auto* item = new QListWidgetItem;
    item->setSizeHint(QSize(m_width, 1));
    auto* container = new QWidget(this);
    container->setFixedHeight(1);
    container->setStyleSheet(QStringLiteral("QWidget{ background-color: #373737; }"));
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(0);
    auto* line = new QLabel(container);
    line->setFixedSize(m_width - 20, 1);
    line->setStyleSheet(QStringLiteral("QLabel{ background-color: #4D4D4D; }"));
    layout->addStretch();
    layout->addWidget(line);
    layout->addStretch();
    QListWidget::insertItem(row, item);
    setItemWidget(item, container);
    m_rows.insert(row, new ComboxListItem(0, QStringLiteral("Separator"), QStringLiteral("Separator"), this));
    m_rows.at(row)->hide();
    m_busy = false;
}

void ComboxListWidget::removeItem(int row)
{
    if (!validRow(row)) {
        return;
    }
    m_busy = true;
    delete takeItem(row);
    delete m_rows.takeAt(row);
    m_busy = false;
}

void ComboxListWidget::clearItems()
{
    m_busy = true;
    // Last row first, so the rows still to be removed keep their indexes.
    for (int row = m_rows.size() - 1; row >= 0; --row) {
        removeItem(row);
    }
    m_busy = false;
}

int ComboxListWidget::chosenIndex() const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i)->isChoose()) {
            return i;
        }
    }
    return -1;
}

int ComboxListWidget::indexOfText(const QString& text) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i)->text() == text) {
            return i;
        }
    }
    return -1;
}

int ComboxListWidget::indexOfData(const QVariant& data) const
{
    // removeItem drops the item before its widget, so m_rows is briefly one longer than the list;
    // without the count() bound, item(i) could be null then.
    for (int i = 0; i < m_rows.size() && i < count(); ++i) {
        if (item(i)->data(Qt::UserRole) == data) {
            return i;
        }
    }
    return -1;
}

QString ComboxListWidget::textAt(int row) const
{
    return validRow(row) ? m_rows.at(row)->text() : QString();
}

QVariant ComboxListWidget::dataAt(int row) const
{
    if (!validRow(row) || row >= count()) {
        // A refused row gives a valid QVariant holding a null string, not an invalid QVariant.
        return QVariant(QString());
    }
    return item(row)->data(Qt::UserRole);
}

ComboxListItem* ComboxListWidget::rowWidget(int row) const
{
    return validRow(row) ? m_rows.at(row) : nullptr;
}

// Without a match every mark is cleared and the current row stays. With duplicates all matches are
// marked and the last one becomes the current row, while chosenIndex() returns the first.
void ComboxListWidget::setCurrentText(const QString& text)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        const bool match = m_rows.at(i)->text() == text;
        if (match) {
            setCurrentRow(i);
        }
        m_rows.at(i)->setChoose(match);
    }
}

void ComboxListWidget::setCurrentData(const QVariant& data)
{
    for (int i = 0; i < m_rows.size() && i < count(); ++i) {
        const bool match = item(i)->data(Qt::UserRole) == data;
        if (match) {
            setCurrentRow(i);
        }
        m_rows.at(i)->setChoose(match);
    }
}

void ComboxListWidget::setCurrentIndex(int row)
{
    if (!validRow(row)) {
        return;
    }
    // A change of row is signalled from inside this call, before the marks move, so a slot calling
    // chosenIndex() still gets the old choice.
    setCurrentRow(row);
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows.at(i)->setChoose(i == row);
    }
}

void ComboxListWidget::setItemText(int row, const QString& text)
{
    if (!validRow(row)) {
        return;
    }
    m_rows.at(row)->setText(text);
    if (row < count()) {
        item(row)->setData(Qt::DisplayRole, text);
    }
}
