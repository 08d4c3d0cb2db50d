#pragma once

#include "PartManagement.h"

#include <QString>
#include <QWidget>

class QLabel;
class QMovie;
class QPushButton;

// One known accessory under "我的设备": its type picture, name and connection
// state, a connect/disconnect button shown under the pointer and a "more"
// button that opens the accessory's information window. A click puts the
// row into waiting (spinner, no button) until setConnectStatus.
class PartAbleItem : public QWidget
{
    Q_OBJECT

public:
    PartAbleItem(QString name, QString uid, PartManagement::AccessoriesType type, QWidget* parent = nullptr);
    ~PartAbleItem() override;

    // Shows the state and ends waiting.
    void setConnectStatus(bool connected);
    // Hover button allowed (unless waiting); the more button follows always.
    void setOperationEnabled(bool enabled);
    void setLineVisible(bool visible);

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    const QString& uid() const { return m_uid; }
    void setUid(const QString& uid) { m_uid = uid; }
    PartManagement::AccessoriesType type() const { return m_type; }
    bool isConnected() const { return m_connected; }
    bool isHoverEnabled() const { return m_hoverEnabled; }
    bool isWaiting() const { return m_waiting; }

signals:
    void sigConnect(QString name, QString uid, PartManagement::AccessoriesType type);
    void sigDisConnect(QString name, QString uid, PartManagement::AccessoriesType type);
    void sigDisPart(QString name, QString uid);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showState();
    void setWaiting(bool waiting);
    void onConnectClicked();
    void onMoreClicked();

    QString m_name;
    QString m_uid;
    PartManagement::AccessoriesType m_type;
    bool m_connected = false;
    bool m_hoverEnabled = true;
    bool m_waiting = false;

    QLabel* m_line = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_dot = nullptr;
    QLabel* m_stateLabel = nullptr;
    QLabel* m_spinner = nullptr;
    QMovie* m_movie = nullptr;
    QPushButton* m_connectButton = nullptr;
    QPushButton* m_moreButton = nullptr;
};
