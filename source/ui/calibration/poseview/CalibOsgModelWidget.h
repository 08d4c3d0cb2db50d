#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <mutex>
#include <thread>

class CalibOsgUpdateThread;
class QColor;
class QTimer;
class WheelEventFilter;

namespace nl {
class ASGLWidget;
class Logger;
} // namespace nl
namespace osg {
class Geometry;
class MatrixTransform;
} // namespace osg
namespace osgGA {
class GUIEventHandler;
}

// A small 3-D view that shows how to hold the scanner over the calibration
// board in one calibration step. It reads four models from the program's
// calibration resource folder (scanner "saomiaoyi.obj", board
// "BOARD_TOSK.obj", hand "shou.obj", angle mark "30.obj") into an
// nl::ASGLWidget and adds four guides computed from their bounds: a dashed
// vertical line over the board centre, a solid line along the scanner's
// tilted axis, a translucent sector between the two and an arc.
//
// A caller turns the scene to a viewing direction (setViewRotation) and
// gives the step's tilt of the scanner (setTiltAngle); the scanner then
// leans about the board centre and moves up and down along its own axis in
// a loop. startDemo repeats a three-second demonstration (the board turns to
// one side and the other, the hand slides along) after five-second rests.
// A click on the scanner pauses or resumes it, a double click restarts the
// animation and re-frames the camera, a drag ends the demonstration; the
// wheel zooms back no further than it zoomed in since the last re-framing.
//
// Everything is built when the constructor returns. The models are read on
// a loader thread that the constructor waits for, by absolute path below
// modelFolder(); the working directory is never changed. The scene graph and
// the widgets change on the GUI thread only; sceneMutex guards the model
// references and the animation callbacks. Repaints are paced by a
// CalibOsgUpdateThread (at most one every 40 ms, none while nothing moves).
// A model that cannot be read is logged and left out; the view goes on with
// the others.
class CalibOsgModelWidget : public QWidget
{
    Q_OBJECT

public:
    // Transforms of the scene, for tools and tests.
    enum class SceneNode
    {
        Root,              // viewing direction
        Group,             // scanner, board, angle mark and guides; turned by the demonstration
        ScannerPlacement,  // the scanner's tilt
        ScannerMotion,     // its up-and-down loop
        BoardPlacement,
        BoardMotion,
        HandPlacement,     // the hand's offset (beside Root, so the view direction does not move it)
        HandMotion,        // its demonstration slide
        AngleX,            // the angle mark, nested X > Y > Z
        AngleY,
        AngleZ,
        VerticalLine,
        TiltLine,
        Arc,
    };
    enum class Guide
    {
        Arc,
        Sector,
        VerticalLine,
        TiltLine,
    };

    explicit CalibOsgModelWidget(QWidget* parent = nullptr);
    ~CalibOsgModelWidget() override;

    // Turns the scene about the board centre, degrees about x, then y, then
    // z, and re-frames the camera.
    void setViewRotation(float x, float y, float z);
    // Shows the scanner tilted by these degrees about x and y (absolute: the
    // same tilt twice changes nothing).
    void setTiltAngle(float aboutX, float aboutY);
    // Rewinds the scanner loop and re-frames the camera on the scene with the
    // scanner raised by 50; the wheel's count starts again.
    void resetAnimation();
    void setBackgroundColor(const QColor& colour);
    // Empties the view and forgets every model and guide.
    void clearScene();

    // --- demonstration and scanner loop
    void startDemo();
    void stopDemo();
    void playDemo();
    void endDemo();
    void playScanner();
    void pauseScanner();
    void startScannerAnimation();
    void pauseScannerAnimation();
    void rewindScannerAnimation();
    bool isScannerAnimationRunning() const;
    bool isHandAnimationRunning() const;
    void updateRefreshState();

    bool isDemoEnabled() const { return m_demoEnabled; }
    bool isDemoPlaying() const { return m_demoPlaying; }
    bool isScannerAnimating() const { return m_scannerAnimating; }
    float tiltX() const { return m_tiltX; }
    float tiltY() const { return m_tiltY; }
    // The scanner's reference point is fixed and the guides exist.
    bool positionsKnown() const { return m_positionsKnown; }

    nl::ASGLWidget* view() const { return m_view; }
    osgGA::GUIEventHandler* selectHandler() const;
    WheelEventFilter* wheelFilter() const { return m_wheelFilter; }
    CalibOsgUpdateThread* refreshThread() const { return m_refreshThread; }
    // Single-shot: the length of one demonstration (3000 ms) and the rest
    // between two (5000 ms).
    QTimer* demoLengthTimer() const { return m_demoLengthTimer; }
    QTimer* demoRestTimer() const { return m_demoRestTimer; }
    // Null before loading and after clearScene.
    osg::MatrixTransform* sceneNode(SceneNode node) const;
    osg::Geometry* guideGeometry(Guide guide) const;

    // applicationDirPath() + "/config/calibration/res", absolute.
    static QString modelFolder();

signals:
    // The models are loaded and stored (emitted once, during construction).
    void sigLoadModelEnd();

public slots:
    // One repaint tick of the refresh thread.
    void slotUpdateOsg();

private:
    struct Scene;
    struct LoadedModels;

    void loadModels();
    // The loader thread's work: reads the files, touches no scene.
    void readModels(LoadedModels& loaded) const;
    void onLoadModelEnd();
    void buildGuides();
    // Guide refreshes; nothing while the positions are unknown.
    void refreshVerticalLine();
    void refreshTiltLine();
    void refreshSector();
    void refreshArc();
    void applyTiltToAngleModel(float a, float b);
    // Animations; the caller holds m_sceneMutex.
    void startGroupAnimationLocked();
    void startHandAnimationLocked();
    void resetGroupAnimationLocked();
    void resetHandAnimationLocked();
    void onDemoLengthTimeout();
    void onDemoRestTimeout();

    std::shared_ptr<nl::Logger> m_logger;
    nl::ASGLWidget* m_view = nullptr;
    QTimer* m_demoRestTimer = nullptr;
    QTimer* m_demoLengthTimer = nullptr;
    mutable std::mutex m_sceneMutex;
    // Scene references (transforms, guides, the select handler).
    std::unique_ptr<Scene> m_scene;
    float m_tiltX = 0.0f;
    float m_tiltY = 0.0f;
    float m_scannerRef[3] = {0.0f, 0.0f, 0.0f};
    bool m_positionsKnown = false;
    WheelEventFilter* m_wheelFilter = nullptr;
    bool m_demoEnabled = false;
    bool m_demoPlaying = false;
    bool m_scannerAnimating = true;
    std::thread m_loaderThread;
    CalibOsgUpdateThread* m_refreshThread = nullptr;
};
