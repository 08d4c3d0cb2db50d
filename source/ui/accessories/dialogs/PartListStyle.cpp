#include "PartListStyle.h"

#include <QListWidget>

namespace partdialog {

void setUpPartList(QListWidget* list)
{
    list->setStyleSheet(QStringLiteral(
        "QListWidget{border: none; background-color: #3A3A3A; outline: none; border-radius: 4px;}"
        "QListWidget::item{background-color: #3A3A3A;}"
        "QListWidget::item:hover{background-color: #575757;}"));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void takeListRow(QListWidget* list, int row, QWidget* widget)
{
    QListWidgetItem* item = list->takeItem(row);
    widget->hide();
    widget->deleteLater();
    delete item;
}

} // namespace partdialog
