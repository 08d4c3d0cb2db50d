#pragma once

#include "PartManagement.h"

#include <QList>
#include <QListWidget>
#include <QString>

class PartAbleItem;

// The list of known accessories ("我的设备"), newest first, one row per
// identifier. It relays its rows' requests as its own signals.
class PartAbleListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit PartAbleListWidget(QWidget* parent = nullptr);
    ~PartAbleListWidget() override;

    // Adds a row at the top unless the identifier is listed.
    void addPartItem(const QString& name, const QString& uid, PartManagement::AccessoriesType type);
    // Matched by identifier; the name is not compared.
    bool containsPart(const QString& name, const QString& uid) const;
    void removePartItem(const QString& name, const QString& uid);
    void clearItems();
    void setItemsEnabled(bool enabled);
    void setConnectStatus(const QString& name, const QString& uid, bool connected);
    // The first row has no separator line, every other row has one.
    void updateItemLines();
    void showAllItems();
    void showItemsOfType(int type);

    // The rows, top to bottom.
    const QList<PartAbleItem*>& items() const { return m_items; }

signals:
    void sigConnect(QString name, QString uid, PartManagement::AccessoriesType type);
    void sigDisConnect(QString name, QString uid, PartManagement::AccessoriesType type);
    void sigDisPart(QString name, QString uid);

private:
    void removeRow(int row);

    QList<PartAbleItem*> m_items;
};
