/*
 * Supplies the look and handling that accessory rows and lists share: style strings, the dividing
 * line, the waiting spinner, hover changes and row removal. The functions keep no state and work
 * on the widgets passed in. The line, the spinner and its movie become children of the row, which
 * frees them.
 */
#include "PartListStyle.h"

#include <QByteArray>
#include <QLabel>
#include <QListWidget>
#include <QMovie>
#include <QPushButton>
#include <QVBoxLayout>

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
    // takeItem() gives up the list's ownership, so the item has to be deleted here. The widget is
    // hidden at once because deleteLater() keeps it alive for a while.
    QListWidgetItem* item = list->takeItem(row);
    widget->hide();
    widget->deleteLater();
    delete item;
}

QString rowNormalStyle()
{
    return QStringLiteral("QWidget{background-color: #3A3A3A;}");
}

QLabel* addRowLine(QWidget* row, QVBoxLayout* column)
{
    auto* line = new QLabel(row);
    line->setObjectName(QStringLiteral("partItemLine"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("QLabel{ background-color: #666666; }"));
    column->addWidget(line);
    return line;
}

QLabel* makeRowSpinner(QWidget* row, QMovie** movie)
{
    auto* spinner = new QLabel(row);
    *movie = new QMovie(QStringLiteral(":/res/gif/loading.gif"), QByteArray(), row);
    spinner->setMovie(*movie);
    spinner->hide();
    return spinner;
}

void showRowSpinner(QLabel* spinner, QMovie* movie, bool waiting)
{
    spinner->setVisible(waiting);
    if (waiting) {
        movie->start();
    } else {
        // Stopping the movie keeps a hidden spinner from running on.
        movie->stop();
    }
}

void showRowHover(QWidget* row, QPushButton* connectButton, bool hovered, bool buttonAllowed)
{
    row->setStyleSheet(hovered ? QStringLiteral("QWidget{background-color: #575757;}") : rowNormalStyle());
    connectButton->setStyleSheet(QStringLiteral("background-color: #FF5557"));
    if (!hovered) {
        // Leaving hides the button even where it isn't allowed; entering a row that doesn't allow
        // it leaves its visibility as it was.
        connectButton->hide();
    } else if (buttonAllowed) {
        connectButton->show();
    }
}

} // namespace partdialog
