#pragma once

#include <QList>
#include <QListWidget>
#include <QVariant>

class ComboxListItem;

// A drop-down list of fixed width whose rows are ComboxListItem widgets.
// The list of row widgets runs parallel to the list's rows, separators
// included, so every index below counts separators as rows. Row indexes
// outside 0..itemCount()-1 are refused.
class ComboxListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit ComboxListWidget(int width, QWidget* parent = nullptr);

    void addItem(const QString& text, const QString& key = QString(), const QVariant& data = QVariant());
    void insertItem(const QString& text, const QString& key, int row, const QVariant& data = QVariant());
    void insertSeparator(int row);
    void removeItem(int row);
    void clearItems();

    int itemCount() const { return m_rows.size(); }
    int chosenIndex() const;
    int indexOfText(const QString& text) const;
    int indexOfData(const QVariant& data) const;
    QString textAt(int row) const;
    QVariant dataAt(int row) const;
    ComboxListItem* rowWidget(int row) const;

    void setCurrentText(const QString& text);
    void setCurrentIndex(int row);
    void setCurrentData(const QVariant& data);
    void setItemText(int row, const QString& text);

    bool isBusy() const { return m_busy; }

signals:
    void sigRemoveItem(int row);

private:
    bool validRow(int row) const { return row >= 0 && row < m_rows.size(); }
    ComboxListItem* makeRow(const QString& text, const QString& key, const QVariant& data, QListWidgetItem** item);

    QList<ComboxListItem*> m_rows;
    int m_width = 0;
    bool m_busy = false;
};
