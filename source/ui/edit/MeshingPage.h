#pragma once

#include "EditPageBase.h"

class QLabel;
class QPushButton;
class SwitchButton;
class WidgetProcess;

// The meshing page: turns the current document's point cloud into a
// triangle mesh at the chosen quality (meshing level), optionally filling
// holes up to an area ratio. Shows the mean edge length the level gives.
// The highest level depends on the scanner that produced the data
// (meshingrules::levelMaximum). In the model table's batch-check mode the
// apply button hands the ticked models to the batch processing instead.
class MeshingPage : public EditPageBase
{
    Q_OBJECT

public:
    MeshingPage(NaloFrame* frame, QWidget* parent);
    ~MeshingPage() override;

    WidgetProcess* qualityControl() const { return m_quality; }
    WidgetProcess* ratioControl() const { return m_ratio; }
    SwitchButton* fillHolesSwitch() const { return m_fillHolesSwitch; }
    QPushButton* qualityResetButton() const { return m_qualityReset; }
    QPushButton* ratioResetButton() const { return m_ratioReset; }
    QLabel* ratioCaption() const { return m_ratioCaption; }
    QLabel* edgeLengthLabel() const { return m_edgeLengthValue; }

signals:
    // A short tip for the user (relayed by the edit panel).
    void sigKeyTip(QString tip);

public slots:
    // A point cloud was fused: show its recommended level.
    void slotPCFuseApplySuccess();
    void slotResetQuality();
    void slotApply();
    void slotAutoFillHole();
    void slotResetFillHolesRatio();
    void slotMeshingValueChanged(double value);

protected:
    void initValues() override;
    void retranslatePage() override;

private:
    void initUi();
    void initConnections();
    // Reads the current document's levels into the quality control; with
    // preferRecommended the document's recommended level is shown whatever
    // level was chosen before.
    void readLevels(bool preferRecommended);
    void showEdgeLength(double level);
    // The level the quality control shows.
    double shownQuality() const;
    // The level and ratio as typed, also when the spin box still holds
    // text that was not confirmed.
    double chosenQuality() const;
    double chosenRatio() const;
    bool doTriMeshMeshing();

    QLabel* m_qualityCaption = nullptr;
    QLabel* m_edgeLengthCaption = nullptr;
    QLabel* m_edgeLengthValue = nullptr;
    QLabel* m_edgeLengthUnit = nullptr;
    QPushButton* m_qualityReset = nullptr;
    WidgetProcess* m_quality = nullptr;
    QLabel* m_fillHolesCaption = nullptr;
    SwitchButton* m_fillHolesSwitch = nullptr;
    QLabel* m_ratioCaption = nullptr;
    QPushButton* m_ratioReset = nullptr;
    WidgetProcess* m_ratio = nullptr;
    // Set while the page itself sets the quality control: such a change is
    // not the user's choice and stores nothing.
    bool m_settingLevels = false;
};
