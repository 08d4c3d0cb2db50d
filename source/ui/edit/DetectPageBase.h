#pragma once

#include "DetectRules.h"
#include "EditPageBase.h"

// The edit pages with a detection step: "检测" flags elements of the current
// document (or offers them for picking), "应用" acts on them, and in between
// the page is in its detected state. The state moves by the page's table of
// detectrules::reactionTo on selection begins and ends, model and data
// changes and the results of the two tasks; the page supplies the tasks and
// what cancelling a detection drops.
//
// A page builds its parameter rows, then calls addDetectApplyButtons, then
// finishSetup. Threads: GUI thread, except the tasks' runs.
class DetectPageBase : public EditPageBase
{
    Q_OBJECT

public:
    detectrules::DetectPage detectPage() const { return m_page; }

public slots:
    // A selection of the work frame began or ended.
    void slotSelectBegin(int selectorType);
    void slotSelectEnd();

protected:
    // Follows the work frame's selections and the current model (of both
    // project managers).
    DetectPageBase(NaloFrame* frame, QWidget* parent, const QString& iconFile, const QString& helpId,
                   detectrules::DetectPage page);

    // Moves the state by the page's table.
    void react(detectrules::DetectEvent event);
    // Sets the state (the buttons, the rows) and tells detectedStateSet.
    void setDetectedState(bool detected);

    // The start of the point-cloud pages' detect: without a current document
    // a warning naming the slot and false; in the detected state the
    // document's detection is dropped, the state left, and false; otherwise
    // the view's selection is ended and true (the detection may run).
    bool startPointCloudDetection(const char* slotName);
    // Runs the detection behind the progress dialog (no selection is ended
    // by it) and moves the state by its result; true when it succeeded.
    bool runDetection(Operation operation);
    // Runs the apply operation the same way. Outside the detected state it
    // does nothing and returns false: there is nothing detected to act on.
    bool runApply(Operation operation);
    // The apply operation of the pages that flag elements in the document:
    // deletes the document's detection result (triangles when triangles,
    // else points), "应用成功" / "应用失败".
    Operation deletionOperation(const QString& title, bool triangles) const;
    // A detection's texts: the page's failure text, and "未检测到数据" for a
    // detection that flagged nothing.
    void setDetectionTexts(Operation& operation, const QString& successText, const QString& failureText) const;

    // ---- hooks
    // After every setting of the state (also when it did not change).
    virtual void detectedStateSet(bool detected) { Q_UNUSED(detected) }
    // The reaction asks the first-use tip to hide (hole page).
    virtual void hideTip() {}

    void selectBegin(int selectorType) override;
    void selectEnd() override;
    void currentModelChanged() override;
    void modelDataChanged(ModelDataType type) override;

private:
    detectrules::DetectPage m_page;
};
