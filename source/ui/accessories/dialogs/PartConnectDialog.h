#pragma once

#include "BluetoothDeviceInfo.h"
#include "PartManagement.h"

#include <QDialog>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <vector>

class PartAbleListWidget;
class PartFindListWidget;
class QLabel;
class QMovie;
class QPushButton;
class QStackedWidget;
class QWidget;

// The window in which the user finds Bluetooth accessories, connects and
// disconnects them and forgets those used before. "我的设备" lists the known
// accessories (from the known-accessory file, and every accessory that
// connects); "可用设备" lists what the current scan finds that is not known.
// Three type buttons narrow both lists to one kind. All Bluetooth work goes
// through the accessory manager, whose notices arrive queued on the GUI
// thread.
class PartConnectDialog : public QDialog
{
    Q_OBJECT

public:
    // The dialog is a window of its own (Qt::Window); the parent owns it.
    explicit PartConnectDialog(QWidget* parent = nullptr);
    ~PartConnectDialog() override;

    // Shows the device page and starts a scan when Bluetooth is on, the
    // Bluetooth-off page otherwise, empties "可用设备" and runs modally. The
    // dialog closes only through close() or Escape: the result is Rejected.
    int exec() override;

    // Chooses type 0, 1 or 2 before exec; kNoAccessory changes nothing.
    void setPartType(PartManagement::AccessoriesType type);
    // The same for a plain number (other values change nothing).
    void selectAccessoryType(int type);
    // The chosen type, or 3 when none is chosen (after every close).
    int accessoryType() const { return m_partType; }

    // The type chooser: one kind's column(s) and rows; rechoose applies the
    // chosen type again; reset shows every row and chooses none.
    void choosePartType(int type);
    void rechoosePartType();
    void resetPartType();

    // The known-accessory file ("partSetting.json").
    void loadPartDev();
    void savePartDev(const QString& name, const QString& uid, int type);
    void removePartDev(const QString& uid);

    // Runs action once the dialog has closed, at once when it is not
    // showing: a notice whose button the user is to press waits for the
    // modal dialog to leave the window free.
    void runWhenClosed(std::function<void()> action);
    // Whether the user asked for the disconnection of the accessory at uid
    // (its row's or its information dialog's button, or another accessory of
    // its kind connected in its place); the answer forgets the request.
    bool takeRequestedDisconnect(const QString& uid);
    // The notice of a disconnection the user asked for, with the kind's name.
    static QString requestedDisconnectText(const QString& kindName);

    PartAbleListWidget* knownList() const { return m_knownList; }
    PartFindListWidget* foundList() const { return m_foundList; }
    bool isConnecting() const { return m_connecting; }
    bool isTypeConnected(int type) const;

public slots:
    void slotPartListRefresh(QString name, QString uid, PartManagement::AccessoriesType type);
    void slotToConnectDev(QString name, QString uid, PartManagement::AccessoriesType type);
    void slotToDisConnectDev(QString name, QString uid, PartManagement::AccessoriesType type);
    void slotPartConnect(QString name, QString uid, PartManagement::AccessoriesType type, bool ok);
    void slotPartDisConnect(QString name, QString uid, PartManagement::AccessoriesType type);
    void slotDisPart(QString name, QString uid);
    void slotRefresh();

signals:
    // The dialog was shown (true) or hidden (false), however it closed, so
    // that a pinned turntable panel always gets its pin back.
    void sigOnShow(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void initUi();
    QWidget* buildDevicePage();
    QWidget* buildBluetoothOffPage();
    void retranslate();
    void setBottomText(const QString& text);
    // The device page with a running scan and its spinner.
    void showScanning();
    // Open-ended, or timed (the refresh button).
    void restartScan(bool timed = false);
    void setSpinner(bool running);
    void closeByRoute();
    void setListsEnabled(bool enabled);
    void setTypeConnected(int type, bool connected);

    PartManagement* m_partManagement = nullptr;
    int m_partType = PartManagement::kNoAccessory;
    bool m_turntableConnected = false;
    bool m_stabilizerConnected = false;
    bool m_humantableConnected = false;
    bool m_connecting = false;
    // Per kind, the accessory that last connected (name, address, type).
    std::map<PartManagement::AccessoriesType, BluetoothDeviceInfo> m_connectedParts;
    // Addresses whose disconnection the user asked for and nobody announced
    // yet; actions waiting for the dialog to close.
    QSet<QString> m_requestedDisconnects;
    std::vector<std::function<void()>> m_whenClosed;

    QLabel* m_titleLabel = nullptr;
    std::array<QPushButton*, 3> m_chooseButtons{};
    std::array<QLabel*, 3> m_chooseLabels{};
    QStackedWidget* m_pages = nullptr;
    QWidget* m_devicePage = nullptr;
    QWidget* m_bluetoothOffPage = nullptr;
    QLabel* m_myDevicesTip = nullptr;
    QLabel* m_availableTip = nullptr;
    PartAbleListWidget* m_knownList = nullptr;
    PartFindListWidget* m_foundList = nullptr;
    QLabel* m_spinner = nullptr;
    QMovie* m_movie = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QLabel* m_refreshTip = nullptr;
    QPushButton* m_bottomButton = nullptr;
    QLabel* m_promptIcon = nullptr;
    QLabel* m_prompt = nullptr;
    QPushButton* m_refreshStateButton = nullptr;
};
