#pragma once

#include "NaloFrame.h"

#include <QList>
#include <QModelIndex>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <memory>

class HelpBrowser;
class ModelInfoTableView;
class NlNormalButton;
class NlVolatileButton;
class QButtonGroup;
class QLabel;
class QRadioButton;
class QVBoxLayout;

namespace nl {
class ProjectNode;
}

// The side panel of the align work mode: the user merges the models checked
// for alignment in the project panel's model table into one new model,
// aligned by their shapes (feature alignment) or by points picked on two of
// them side by side (marker alignment). The panel decides which models take
// part and in which order and keeps the work frame's align view mode equal
// to the chosen type; the work frame shows, aligns and merges, on a worker
// behind a modal progress dialog. Rules: AlignmentRules.h.
class AlignmentPanel : public QScrollArea
{
    Q_OBJECT

public:
    // The model table the panel works with; null while there is none.
    using TableLookup = std::function<ModelInfoTableView*()>;

    // frame: the work frame (a widget that is none leaves the panel without
    // views). The table is the project panel's, found through the main
    // window.
    explicit AlignmentPanel(QWidget* frame, QWidget* parent = nullptr);
    AlignmentPanel(QWidget* frame, TableLookup table, QWidget* parent = nullptr);
    ~AlignmentPanel() override;

    // The checked models of the current type in their check order (read on
    // the GUI thread).
    QList<std::shared_ptr<nl::ProjectNode>> checkedAlignModels() const;
    // 0 feature, 1 marker alignment.
    int alignType() const;

    NlVolatileButton* previewButton() const { return m_alignBtn; }
    NlVolatileButton* generateButton() const { return m_mergeBtn; }
    NlNormalButton* clearMarksButton() const { return m_clearMarkBtn; }
    QRadioButton* featureButton() const { return m_featureBtn; }
    QRadioButton* markerButton() const { return m_markerBtn; }

signals:
    void sigDisplayReuslt(QString title, QString message, QString detail, QString button, bool success = false);
    void sigShowAlignGuide();
    void sigShowAlignOverGuide();

public slots:
    void slotClickAlignBtn();
    void slotClickMergeBtn();
    void slotClickClearMarkBtn();
    void slotAlignTypeBtnClicked(int id);
    void slotWorkModeChanged(NaloFrame::WorkMode oldMode, NaloFrame::WorkMode mode);
    void slotAlignPointsChanged();
    void slotItemCheckedChanged(const QModelIndex& index);
    void slotCloseModel(QString name, QString uid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void initUi();
    void initConnections();
    void retranslateUi();
    ModelInfoTableView* table() const;
    void enterAlignMode();
    void updateAlignButtons();
    void showRow(const QAbstractItemModel* model, int row, int viewKind);
    // Checks the merged model's row once the table holds it (the row comes
    // from the project manager's queued report of the new model).
    void checkMergedModel();
    void report(int operation, quint32 code, int type);

    QVBoxLayout* m_mainLayout = nullptr;
    QLabel* m_titleLabel = nullptr;
    QButtonGroup* m_typeGroup = nullptr;
    QRadioButton* m_featureBtn = nullptr;
    QRadioButton* m_markerBtn = nullptr;
    NlNormalButton* m_clearMarkBtn = nullptr;
    NlVolatileButton* m_mergeBtn = nullptr;
    NlVolatileButton* m_alignBtn = nullptr;
    QLabel* m_instructionLabel = nullptr;
    HelpBrowser* m_help = nullptr;
    QVBoxLayout* m_helpLayout = nullptr;
    TableLookup m_table;
    NaloFrame* m_frame = nullptr;
    // A preview or merge is running (its dialog is up).
    bool m_busy = false;
    // The merged model whose row is to be checked once it is in the table.
    std::shared_ptr<nl::ProjectNode> m_pendingMerged;
};
