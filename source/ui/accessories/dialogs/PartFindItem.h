#pragma once

#include "PartManagement.h"

#include <QString>
#include <QWidget>

class QLabel;
class QMovie;
class QPushButton;

// One accessory the current scan found, under "可用设备": its name and
// identifier, with a connect button shown under the pointer. A click puts
// the row into waiting until a failed outcome (a success removes the row).
class PartFindItem : public QWidget
{
    Q_OBJECT

public:
    PartFindItem(QString name, QString uid, PartManagement::AccessoriesType type, QWidget* parent = nullptr);
    ~PartFindItem() override;

    // false ends waiting; true changes nothing (the row is removed instead).
    void setConnectStatus(bool ok);
    // Hover button allowed, also while waiting.
    void setOperationEnabled(bool enabled);
    void setLineVisible(bool visible);

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    const QString& uid() const { return m_uid; }
    void setUid(const QString& uid);
    PartManagement::AccessoriesType type() const { return m_type; }
    bool isHoverEnabled() const { return m_hoverEnabled; }
    bool isWaiting() const { return m_waiting; }

signals:
    void sigClickeConnect(QString name, QString uid, PartManagement::AccessoriesType type);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setWaiting(bool waiting);

    QString m_name;
    QString m_uid;
    PartManagement::AccessoriesType m_type;
    bool m_hoverEnabled = true;
    bool m_waiting = false;

    QLabel* m_line = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_serialLabel = nullptr;
    QLabel* m_spinner = nullptr;
    QMovie* m_movie = nullptr;
    QPushButton* m_connectButton = nullptr;
};
