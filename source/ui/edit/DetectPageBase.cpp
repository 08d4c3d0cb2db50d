/*
 * Turns selection, model and data signals, and the outcomes of the detect and apply tasks, into
 * events for one state machine. Each event goes through react, which asks detectrules for the
 * answer and carries it out on the view, the buttons, the rows and the values. The tasks
 * themselves run through runOperation of the base, and their result is fed back as one more event.
 */
#include "DetectPageBase.h"

#include "LogRecord.h"
#include "NaloDocument.h"

#include <set>

using detectrules::DetectEvent;

DetectPageBase::DetectPageBase(NaloFrame* frame, QWidget* parent, const QString& iconFile, const QString& helpId,
                               detectrules::DetectPage page)
    : EditPageBase(frame, parent, iconFile, helpId)
    , m_page(page)
{
    followSelection();
    followCurrentNode();
}

void DetectPageBase::slotSelectBegin(int selectorType)
{
    selectBegin(selectorType);
}

void DetectPageBase::slotSelectEnd()
{
    selectEnd();
}

void DetectPageBase::selectBegin(int selectorType)
{
    react(detectrules::selectBeginEvent(selectorType));
}

void DetectPageBase::selectEnd()
{
    react(DetectEvent::SelectEnd);
}

void DetectPageBase::currentModelChanged()
{
    react(DetectEvent::NodeChanged);
}

void DetectPageBase::modelDataChanged(ModelDataType type)
{
    react(detectrules::dataChangedEvent(static_cast<int>(type)));
}

void DetectPageBase::react(DetectEvent event)
{
    // The answer depends on the state before the event. SelectEnd while detected clears the view's
    // selection and then sets the state to false; while not detected it does neither.
    const detectrules::DetectReaction reaction = detectrules::reactionTo(m_page, isDetected(), event);
    if (reaction.clearViewSelection) {
        clearRendererSelection();
    }
    if (reaction.setsState) {
        setDetectedState(reaction.detected);
    }
    if (reaction.refreshValues) {
        initValues();
    }
    if (reaction.hideTip) {
        hideTip();
    }
}

void DetectPageBase::setDetectedState(bool detected)
{
    setDetected(detected);
    detectedStateSet(detected);
}

bool DetectPageBase::startPointCloudDetection(const char* slotName)
{
    NaloDocument* document = currentDocument();
    if (document == nullptr) {
        NL_WARN << "The document is null when " << slotName;
        return false;
    }
    if (isDetected()) {
        // A second click on detect cancels: the document's result is dropped first, then the event
        // unlocks the parameter rows.
        document->clearDetectResult();
        react(DetectEvent::DetectCancelled);
        return false;
    }
    endSelection();
    return true;
}

bool DetectPageBase::runDetection(Operation operation)
{
    operation.endSelection = false;
    const bool ok = runOperation(operation);
    react(ok ? DetectEvent::DetectSucceeded : DetectEvent::DetectFailed);
    return ok;
}

bool DetectPageBase::runApply(Operation operation)
{
    if (!isDetected()) {
        NL_WARN << metaObject()->className() << " apply without a detection: nothing to do";
        return false;
    }
    // A selection end reported in the detected state would clear the view's selection and leave
    // that state before the apply task had run.
    operation.endSelection = false;
    const bool ok = runOperation(operation);
    react(ok ? DetectEvent::ApplySucceeded : DetectEvent::ApplyFailed);
    return ok;
}

EditPageBase::Operation DetectPageBase::deletionOperation(const QString& title, bool triangles) const
{
    Operation operation;
    operation.title = title;
    operation.successText = tr("应用成功");
    operation.failureText = tr("应用失败");
    operation.run = [triangles](NaloDocument& document, CommonProcessDialog*) {
        // The set is read when the task runs, not when the operation is built, so it holds the
        // result of that moment.
        std::set<int> flagged;
        document.detectResult(flagged);
        return triangles ? document.deleteTriMeshIndexes(std::move(flagged), true)
                         : document.deletePointCloudIndexes(std::move(flagged));
    };
    return operation;
}

void DetectPageBase::setDetectionTexts(Operation& operation, const QString& successText,
                                       const QString& failureText) const
{
    operation.successText = successText;
    operation.failureText = failureText;
    // reportFailure prefers this entry to failureText when the task returns 0x305000B.
    operation.failureTexts.append({detectrules::kNoDataDetected, tr("未检测到数据")});
}
