#pragma once

#include "BaseWidget.h"
#include "CalibFpsCheck.h"

#include <QPointer>

#include <map>
#include <memory>

namespace calibui {
// Registers the calibration window's resources (its style sheet and the
// calibration pictures under ":/res/calib"); the window calls it, other
// code may as well. Any thread, once per process.
void ensureResources();
// The window's own style rules.
QString windowStyleSheet();
} // namespace calibui

class CalibrationPageBase;
class CalibrationProxy;
class CalibrationScannerModel;
class QLabel;
class QStackedLayout;
class WidgetTitleBar;

// Page ids of the calibration window. 1 is the tracker calibration's first
// page, which does not exist: switching to it changes nothing.
enum ScannerPageId : int
{
    PageNone = 0,
    PageTrackerFirst = 1,
    PageCalib = 7,
    PageBoardQr = 8,
    PageEnd = 9,
};

// The page stack of the calibration window: its layout and the index of the
// current page (-1: none).
struct CalibPageStack
{
    QStackedLayout* layout = nullptr;
    int currentIndex = -1;

    // The widget's index in the layout, added at the end when it is not
    // there yet; -1 without a layout or a widget.
    int addPage(QWidget* widget);
    // Leaves the current page and enters the page at index (none at -1).
    void setCurrentIndex(int index);
    void reset() { currentIndex = -1; }
};

// The calibration window, opened from the start page. It owns the run model
// (shared), the flow controller that decides how a calibration starts and
// ends, and, once the scanner is in calibration mode, the pages. Pages and
// the flow controller move it through switchPage, showMask/hideMask and
// leaveCalibration; the title bar's close asks the flow controller, and so
// does any close the window did not start itself (the window manager's).
// Deleting the window deletes its Qt children (flow controller, pages,
// dialogs) first, then the calibration camera manager bound to its model,
// then the model.
//
// GUI thread only.
class CalibrationMainPage : public BaseWidget
{
    Q_OBJECT

public:
    // trackerCalibration: a tracker is connected beside the scanner.
    // startPage: the widget that opened the window, hidden while the run
    // shows and shown again at its end; not owned.
    CalibrationMainPage(bool trackerCalibration, QWidget* startPage, QWidget* parent = nullptr);
    ~CalibrationMainPage() override;

    // What the start page does: a top-level window that deletes itself on
    // close, then enterCalibration. The window shows itself once the scanner
    // is in calibration mode. Null when the window went during the entry.
    static CalibrationMainPage* openWindow(bool trackerCalibration, QWidget* startPage);

    void enterCalibration();
    void leaveCalibration();
    // Title bar, page stack and pages; once per window.
    void initUi();
    void switchPage(int pageId);
    int currentPageId() const;
    void showMask();
    void hideMask();
    QWidget* maskLabel() const;
    // Page 0, the window closes (and is deleted later), the start page shows.
    void exitToStartPage();
    void startFpsCheck();
    void stopFpsCheck();

    QWidget* startPageWidget() const;
    CalibrationScannerModel* runModel() const { return model.get(); }
    CalibrationProxy* flowController() const { return proxy; }
    // The page registered under the id; null for none or before initUi.
    CalibrationPageBase* page(int pageId) const;

public slots:
    void slotScreenMaxOrNormal();
    void slotScreenHide();
    void slotScreenClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Makes the page of the id (7, 8 or 9) for initUi, with the run model,
    // this window and this window as parent.
    virtual CalibrationPageBase* createPage(int pageId);

private:
    void buildLayout();
    void connectTitleBar();
    void createMaskLabel();
    void moveToScreenCenter();
    // While the run model is initialised, the camera layer stops handing
    // it frames and the scanner stream pauses (without waiting for its
    // receive thread); once per window.
    void releaseFrameHandOver();

    QStackedLayout* stackedLayout = nullptr;
    WidgetTitleBar* titleBar = nullptr;
    QLabel* mask = nullptr;
    std::map<int, int> pageIds;
    CalibPageStack pageStack;
    std::shared_ptr<void> trackerModel;
    std::shared_ptr<CalibrationScannerModel> model;
    CalibrationProxy* proxy = nullptr;
    QPointer<QWidget> startPage;
    CalibFpsCheck fpsCheck;
    // Set while exitToStartPage closes the window: any other close (the
    // window manager's) asks the flow controller instead.
    bool closing = false;
    bool handOverReleased = false;
};
