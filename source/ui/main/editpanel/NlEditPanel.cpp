/*
 * Stacks one page per edit operation and ties the main window's actions to them. The constructor
 * must run initPages before initConnections, because the bindings look their pages up in m_pages.
 * A triggered operation action records its id in m_operation and hands its page to slotSwitchPage,
 * which shows it scrolled to the start. Export and design actions go to slots of their own, while
 * the frame's render and work-mode signals only switch the design action on or off.
 */
#include "NlEditPanel.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "EditRules.h"
#include "LogRecord.h"
#include "MainActionIds.h"
#include "MeshFillHolesPage.h"
#include "MeshIsolatedPage.h"
#include "MeshSharpenPage.h"
#include "MeshingPage.h"
#include "MeshSimplifyPage.h"
#include "MeshSmoothPage.h"
#include "NaloProjectManager.h"
#include "PointCloudFusionPage.h"
#include "PointCloudIsolationPage.h"
#include "PointCloudOverlapPage.h"
#include "PointCloudSimplifyPage.h"
#include "PointCloudSmoothPage.h"
#include "QuickEditPage.h"
#include "TexturePage.h"

#include <QAction>
#include <QDebug>
#include <QScrollBar>
#include <QStackedLayout>

namespace {

// Until the batch processing dialog exists: every batch is refused.
class UnavailableBatchProcessor : public IBatchModelProcessor
{
public:
    // Returning false is the refusal; exec is left empty because no batch gets past this step.
    bool prepare(int type, const BatchParams& /*params*/) override
    {
        NL_WARN << "Batch processing of type " << type << " is not available";
        return false;
    }
    void exec() override {}
};

} // namespace

NlEditPanel::NlEditPanel(QWidget* frame, QWidget* /*mainWindow*/, ActionLookup actions, BatchProcessorFactory batch)
    : QWidget(frame)
    , m_actions(std::move(actions))
{
    // The cast gives null for a null pointer and for any other widget. The pages are then built
    // with a null frame, and initConnections leaves out the frame's signals.
    NaloFrame* workFrame = qobject_cast<NaloFrame*>(frame);
    // Has to be settled before initPages, which hands the factory to every page.
    if (!batch) {
        batch = [](QWidget*) { return std::unique_ptr<IBatchModelProcessor>(new UnavailableBatchProcessor()); };
    }
    initPages(workFrame, batch);
    initConnections(workFrame);
}

NlEditPanel::~NlEditPanel()
{
    qDebug() << "~NlEditPanel end";
}

QAction* NlEditPanel::action(int id) const
{
    // A missing lookup answers null just like an unknown id, so callers have a single case to test
    // before they connect or enable anything.
    return m_actions ? m_actions(id) : nullptr;
}

void NlEditPanel::initPages(NaloFrame* frame, const BatchProcessorFactory& batch)
{
    m_stack = new QStackedLayout(this);
    using namespace nlaction;
    // Built in the order the operations are offered; stacked by index below.
    auto* fusion = new PointCloudFusionPage(frame, this);
    EditPageBase* pcIsolation = new PointCloudIsolationPage(frame, this);
    EditPageBase* pcOverlap = new PointCloudOverlapPage(frame, this);
    EditPageBase* pcSimplify = new PointCloudSimplifyPage(frame, this);
    EditPageBase* pcSmooth = new PointCloudSmoothPage(frame, this);
    auto* meshing = new MeshingPage(frame, this);
    auto* fillHoles = new MeshFillHolesPage(frame, this);
    EditPageBase* meshIsolated = new MeshIsolatedPage(frame, this);
    EditPageBase* sharpen = new MeshSharpenPage(frame, this);
    EditPageBase* meshSmooth = new MeshSmoothPage(frame, this);
    EditPageBase* meshSimplify = new MeshSimplifyPage(frame, this);
    auto* texture = new TexturePage(frame, this);
    EditPageBase* quickEdit = new QuickEditPage(frame, this);

    // The position in this list is the stack index and must agree with the indices in editrules.
    // It differs from the building order above: quickEdit is built last but sits at 0, fusion is
    // at 1 and texture at 12.
    m_pages = {quickEdit, fusion,    pcIsolation,  pcOverlap, pcSimplify,   pcSmooth, meshing,
               fillHoles, meshIsolated, sharpen, meshSmooth, meshSimplify, texture};
    for (EditPageBase* page : m_pages) {
        page->setBatchProcessorFactory(batch);
        // addWidget appends, which keeps stack and list indices equal. The first widget added
        // becomes the current one, so the quick-edit page shows before any action was triggered,
        // while currentOperation is still 0.
        m_stack->addWidget(page);
    }
    setLayout(m_stack);
    // After a fusion the meshing page takes the new cloud's level.
    connect(fusion, &PointCloudFusionPage::sigApplySuccess, meshing, &MeshingPage::slotPCFuseApplySuccess);
    // The main window's selection tools pick holes while holes are offered.
    connect(fillHoles, &MeshFillHolesPage::sigHoleDetectedEditToolbars, this,
            &NlEditPanel::sigHoleDetectedEditToolbars);
    // Texture mapping shows the model in its colours.
    connect(texture, &TexturePage::sigSetColorfulByTexture, this, &NlEditPanel::sigSetColorfulByTexture);
}

void NlEditPanel::initConnections(NaloFrame* frame)
{
    // Bound by page object: the action ids do not run in stack order.
    for (const editrules::PageAction& entry : editrules::pageActions()) {
        // QList::value gives null for an index outside the list instead of asserting, and
        // slotSwitchPage ignores a null page.
        QObject* page = m_pages.value(entry.stackIndex);
        if (QAction* a = action(entry.actionId)) {
            const int id = entry.actionId;
            // With the panel as context object the connection ends together with the panel, which
            // is also the parent of the captured page.
            connect(a, &QAction::triggered, this, [this, page, id] {
                // Set before the switch, so code that runs while the new page appears already
                // reads the new operation.
                m_operation = id;
                slotSwitchPage(page);
            });
        }
    }
    const std::pair<int, void (NlEditPanel::*)()> exports[] = {
        {nlaction::ACTION_FUNC_EXPORT_ALL, &NlEditPanel::slotExportAllModel},
        {nlaction::ACTION_FUNC_EXPORT_POINT_CLOUD, &NlEditPanel::slotExportPCModel},
        {nlaction::ACTION_FUNC_EXPORT_MESH, &NlEditPanel::slotExportMeshModel},
        {nlaction::ACTION_FUNC_EXPORT_TEXTURED, &NlEditPanel::slotExportTexModel}};
    for (const auto& entry : exports) {
        if (QAction* a = action(entry.first)) {
            connect(a, &QAction::triggered, this, entry.second);
        }
    }
    if (QAction* a = action(nlaction::ACTION_FUNC_EXPORT)) {
        connect(a, &QAction::triggered, this, &NlEditPanel::slotAllModel);
    }
    if (QAction* a = action(nlaction::ACTION_FUNC_DESIGN)) {
        connect(a, &QAction::triggered, this, &NlEditPanel::slotDesignModel);
    }
    for (int id : {nlaction::ACTION_FUNC_QUICK_EDIT, nlaction::ACTION_FUNC_PC_FUSION, nlaction::ACTION_FUNC_MESHING,
                   nlaction::ACTION_FUNC_TEXTURE}) {
        // Each of these ids needs a page in the stack, because the result is dereferenced without
        // a test.
        QObject* page = m_pages.value(editrules::stackIndexOfAction(id));
        // The page is known only as a QObject here, so the signal is looked up by its signature at
        // run time. A page without it is passed over, where the string-based connect would print a
        // warning.
        if (page->metaObject()->indexOfSignal("sigKeyTip(QString)") >= 0) {
            connect(page, SIGNAL(sigKeyTip(QString)), this, SIGNAL(sigKeyTip(QString)));
        }
    }
    if (frame != nullptr) {
        connect(frame, &NaloFrame::sigWorkModeChanged, this, &NlEditPanel::slotWorkModeChanged);
        connect(frame, &NaloFrame::sigRenderChanged, this, &NlEditPanel::slotRenderChanged);
    }
}

EditPageBase* NlEditPanel::page(int stackIndex) const
{
    return m_pages.value(stackIndex);
}

EditPageBase* NlEditPanel::currentPage() const
{
    // Null only while the stack is empty, since nothing but pages is added to it.
    return qobject_cast<EditPageBase*>(m_stack->currentWidget());
}

int NlEditPanel::currentIndex() const
{
    return m_stack->currentIndex();
}

void NlEditPanel::slotSwitchPage(QObject* page)
{
    // Null or an object that is not a page leaves the current page and its scroll position alone.
    auto* area = qobject_cast<EditPageBase*>(page);
    if (area == nullptr) {
        return;
    }
    NL_INFO << "slotSwitchPage setCurrentWidget :" << QString::number(reinterpret_cast<quintptr>(page), 16);
    m_stack->setCurrentWidget(area);
    // A page keeps its scroll position while hidden, so without the reset it would reappear where
    // the user left it.
    area->verticalScrollBar()->setValue(0);
    area->horizontalScrollBar()->setValue(0);
}

void NlEditPanel::slotAllModel()
{
    // The export menu's parent entry: its own triggering does nothing.
}

void NlEditPanel::slotRenderChanged(ModelDataType type)
{
    // slotWorkModeChanged sets the same action, so the signal that arrived last decides whether it
    // is enabled.
    if (QAction* design = action(nlaction::ACTION_FUNC_DESIGN)) {
        design->setEnabled(editrules::designEntryEnabledForRender(type));
    }
}

void NlEditPanel::slotWorkModeChanged(NaloFrame::WorkMode /*from*/, NaloFrame::WorkMode to)
{
    QAction* design = action(nlaction::ACTION_FUNC_DESIGN);
    if (design == nullptr) {
        return;
    }
    // Asks for the current manager, whichever project that is. slotDesignModel makes the stricter
    // check for the working project when the action is triggered.
    NaloProjectManager* manager = appctx::currentProjectManager();
    const bool hasDocument = manager != nullptr && manager->currentDocument() != nullptr;
    bool connected = false;
    // A check that was set replaces the camera manager entirely. With neither of them the scanner
    // counts as not connected.
    if (m_scannerConnected) {
        connected = m_scannerConnected();
    } else if (CameraManager* camera = appctx::cameraManager()) {
        connected = camera->isConnected(0);
    }
    // Keep leaves the action as the last render or mode change set it.
    switch (editrules::designEntryOnWorkMode(static_cast<int>(to), hasDocument, connected)) {
    case editrules::EntryChange::Enable: design->setEnabled(true); break;
    case editrules::EntryChange::Disable: design->setEnabled(false); break;
    case editrules::EntryChange::Keep: break;
    }
}
