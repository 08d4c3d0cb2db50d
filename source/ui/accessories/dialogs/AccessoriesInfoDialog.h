#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The small window that shows one known accessory: its name, kind and device
// number, with a connect/disconnect button and a forget button. It only
// reports which button was pressed and closes; the row that opened it
// decides what follows.
class AccessoriesInfoDialog : public QDialog
{
    Q_OBJECT

public:
    AccessoriesInfoDialog(QString name, QString deviceType, QString deviceNumber, QWidget* parent = nullptr);
    ~AccessoriesInfoDialog() override;

    // The left button reads "断开连接" when connected, "连接" otherwise.
    void setConnected(bool connected);

signals:
    void sigLeftBtnClick();
    void sigRightBtnClick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QString m_deviceType;
    QString m_deviceNumber;
    QPushButton* m_leftButton = nullptr;
    QPushButton* m_rightButton = nullptr;
    int m_shadowWidth = 6;
};
