#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

// Keeps the scanned object in the middle of the depth image while the scanner
// sits on the hand-held stabiliser: every depth frame sends the stabiliser
// one swing speed on its axis 1 (0 to stop), found by stabilizerTrackingStep.
// It works only while a stabiliser is connected and tracking is switched on.
//
// Lives on the GUI thread. The depth image and the motion command come in as
// functions: the camera manager's copy of its latest depth image, and the
// accessory manager's move of the stabiliser's axis 1.
class StabilizerTrackingScan : public QObject
{
    Q_OBJECT

public:
    // A copy of the latest depth image, width x height values row by row;
    // empty before the first depth frame.
    using DepthSource = std::function<QVector<short>()>;
    // Tells the stabiliser to swing at a signed speed (0 stops it).
    using MoveCommand = std::function<void(int speed)>;

    StabilizerTrackingScan(DepthSource depthImage, MoveCommand moveCommand, QObject* parent = nullptr);
    ~StabilizerTrackingScan() override;

    // Switched by the scan panel from the stabiliser's tracking buttons.
    void setTrackingEnabled(bool on) { m_trackingEnabled = on; }
    bool isTrackingEnabled() const { return m_trackingEnabled; }
    bool isStabilizerConnected() const { return m_stabilizerConnected; }

public slots:
    // One tracking step for the depth frame just received (the camera
    // manager's sigDeepDataChanged).
    void slotDepthImageChange(int width, int height, int rotation, float nearLimit, float farLimit, float scale);
    // Sends the swing speed to the stabiliser.
    void move(int speed);
    // The accessory manager's connection notices; only type 1 (stabiliser)
    // counts. A failed connection counts as connected too: the manager then
    // drops the motion commands.
    void slotPartDevConnect(const QString& name, const QString& address, int type, bool connected);
    void slotPartDevDisconnect(const QString& name, const QString& address, int type);

private:
    DepthSource m_depthImage;
    MoveCommand m_moveCommand;
    bool m_stabilizerConnected = false;
    bool m_trackingEnabled = false;
    bool m_reportedBadImage = false;
};
