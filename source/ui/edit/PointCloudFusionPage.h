#pragma once

#include "EditPageBase.h"

#include <atomic>

class CommonProcessDialog;
class NlVolatileButton;
class QRadioButton;
class ScanDocument;
class SwitchButton;

namespace nl {
class NlTipButton;
} // namespace nl

// The point-cloud fusion page: fuses the frames of the current scan into
// its point cloud with a dot pitch, optionally clearing the holes markers
// leave, and offers the fusion optimisation (the last fusion run again with
// the optimisation flag, recorded as one undo step). A fusion and an
// optimisation can be cancelled from their progress dialog.
class PointCloudFusionPage : public EditPageBase
{
    Q_OBJECT

public:
    PointCloudFusionPage(NaloFrame* frame, QWidget* parent);
    ~PointCloudFusionPage() override;

    // 1 standard, 2 fine (the options; fine at construction).
    int fuseType() const;

    WidgetProcess* pitchControl() const { return m_pitchControl; }
    WidgetProcess* diameterControl() const { return m_diameterControl; }
    SwitchButton* clearHoleSwitch() const { return m_clearHoleSwitch; }
    QWidget* markerHolePanel() const { return m_markerHolePanel; }
    QWidget* optimizeArea() const { return m_optimizeArea; }
    NlVolatileButton* optimizeButton() const { return m_optimizeButton; }
    QRadioButton* standardOption() const { return m_standardOption; }

signals:
    // At the end of every fusion started by the apply button outside batch
    // mode, whatever its outcome.
    void sigShowManualExportGuide();
    // After a successful fusion or optimisation (the meshing page re-reads
    // its level).
    void sigApplySuccess();
    // A short hint for the user.
    void sigKeyTip(QString text);

public slots:
    void slotFusionModeClicked();
    void slotDotPitchResetBtn();
    void slotDiameterResetBtn();
    void slotApplyBtnClicked();
    void slotDotPitchValueChanged(double value);
    void slotClearHoleClicked();
    void slotCancelBtnClicked();
    void slotOptimizeBtnClicked();
    void slotEnterBatchProcess();
    void slotExitBatchProcess();

protected:
    void initValues() override;
    void retranslatePage() override;
    void currentModelChanged() override;
    void modelDataChanged(ModelDataType type) override;

private:
    void buildModePanel();
    void buildParameterPanel();
    nl::NlTipButton* makeTipButton(QWidget* parent);
    // resetValues: a new current model (the remembered pitch and the
    // recommended pitch's bubble are applied again).
    void initPageValues(bool resetValues);
    void updateOptimizeBtn();
    void setOptimizeButtonOffered(bool offered);
    // The progress dialog of a fusion or an optimisation, with its cancel
    // button.
    CommonProcessDialog* makeFusionDialog(const QString& title);
    // Runs the document's fusion behind dialog; true on success (the
    // outcome is reported, a cancel silently).
    bool runFusion(CommonProcessDialog* dialog, const QString& title, bool isStandard, double pitch, float clipMarkSize,
                   bool isOptimize);
    static ScanDocument* currentScanDocument();

    QWidget* m_modePanel = nullptr;
    QLabel* m_modeCaption = nullptr;
    nl::NlTipButton* m_modeTip = nullptr;
    QRadioButton* m_fineOption = nullptr;
    QRadioButton* m_standardOption = nullptr;

    QLabel* m_pitchCaption = nullptr;
    nl::NlTipButton* m_pitchTip = nullptr;
    QPushButton* m_pitchReset = nullptr;
    WidgetProcess* m_pitchControl = nullptr;

    QWidget* m_markerHolePanel = nullptr;
    QLabel* m_clearHoleCaption = nullptr;
    SwitchButton* m_clearHoleSwitch = nullptr;
    QLabel* m_diameterCaption = nullptr;
    QPushButton* m_diameterReset = nullptr;
    WidgetProcess* m_diameterControl = nullptr;

    QWidget* m_optimizeArea = nullptr;
    QLabel* m_optimizeCaption = nullptr;
    nl::NlTipButton* m_optimizeTip = nullptr;
    NlVolatileButton* m_optimizeButton = nullptr;

    // Set by a cancel while a fusion runs; read by the task once the
    // document's fusion has returned.
    std::atomic<bool> m_cancelled{false};
};
