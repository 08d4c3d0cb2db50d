#pragma once

#include "EditPageBase.h"
#include "NaloFrame.h"

#include <QWidget>
#include <functional>

class QAction;
class QStackedLayout;

// The edit panel in the right dock. It holds one page per edit operation in
// a stack and shows the page of the operation action (700-712) triggered
// last, scrolled to its top; 716-719 ask for an export, 721 launches the
// design application, whose entry it enables by what the main view shows.
// Pages whose own class is not built yet are blank pages with the
// operation's title.
class NlEditPanel : public QWidget
{
    Q_OBJECT

public:
    using ActionLookup = std::function<QAction*(int)>;

    // frame: the work frame (a NaloFrame; anything else, or null, leaves the
    // pages without selections and the panel without work-mode and render
    // changes). batch: the batch processing the pages use in batch-check
    // mode; empty: a processing that refuses every batch.
    NlEditPanel(QWidget* frame, QWidget* mainWindow, ActionLookup actions = {}, BatchProcessorFactory batch = {});
    ~NlEditPanel() override;

    // The operation action (700-712) whose page shows; 0 before the first.
    int currentOperation() const { return m_operation; }
    // The page at a stack index (0-12), the page shown and its index.
    EditPageBase* page(int stackIndex) const;
    EditPageBase* currentPage() const;
    int currentIndex() const;

    // Whether a scanner is connected; by default the camera manager's answer.
    void setScannerConnectedCheck(std::function<bool()> check) { m_scannerConnected = std::move(check); }

public slots:
    void slotSwitchPage(QObject* page);
    void slotAllModel();
    // Exports of the current document (716 all, 717 point cloud, 718 mesh,
    // 719 textured mesh); EditPanelExport.cpp.
    void slotExportAllModel();
    void slotExportPCModel();
    void slotExportMeshModel();
    void slotExportTexModel();
    // Hands the shown model to the design application (721);
    // EditPanelDesign.cpp.
    void slotDesignModel();
    void slotRenderChanged(ModelDataType type);
    void slotWorkModeChanged(NaloFrame::WorkMode from, NaloFrame::WorkMode to);

signals:
    void sigKeyTip(QString tip);
    // From the quick-edit page: switch to the coloured model.
    void sigSetColorfulByTexture();
    // From the fill-holes page: the selection tools pick holes (true) or not.
    void sigHoleDetectedEditToolbars(bool on);

private:
    void initPages(NaloFrame* frame, const BatchProcessorFactory& batch);
    void initConnections(NaloFrame* frame);
    QAction* action(int id) const;

    ActionLookup m_actions;
    QStackedLayout* m_stack = nullptr;
    QList<EditPageBase*> m_pages; // by stack index
    int m_operation = 0;
    std::function<bool()> m_scannerConnected;
};
