#pragma once

#include "PartManagement.h"

#include <QList>
#include <QListWidget>
#include <QString>

class PartFindItem;

// The list of accessories the current scan found ("可用设备"), newest last.
// While one of its rows waits for a connection, rows added start without
// their hover button, so that no second connection can start.
class PartFindListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit PartFindListWidget(QWidget* parent = nullptr);
    ~PartFindListWidget() override;

    // Always appends (the identifier is not looked up).
    void addPartItem(const QString& name, const QString& uid, PartManagement::AccessoriesType type);
    void removePartItem(const QString& name, const QString& uid);
    void clearItems();
    void setItemsEnabled(bool enabled);
    // The outcome of a connection: ends the pending state and tells the rows
    // with this identifier.
    void setConnectStatus(const QString& name, const QString& uid, bool ok);
    void updateItemLines();
    void showAllItems();
    void showItemsOfType(int type);

    const QList<PartFindItem*>& items() const { return m_items; }
    bool isConnecting() const { return m_connecting; }

signals:
    void sigConnectItem(QString name, QString uid, PartManagement::AccessoriesType type);

private:
    void removeRow(int row);

    QList<PartFindItem*> m_items;
    bool m_connecting = false;
};
