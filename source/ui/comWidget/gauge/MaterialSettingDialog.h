#pragma once

#include "NlDialog.h"

class NlDefaultButton;
class NlNormalButton;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;

// Chooses how models are shaded in the main view: one of four colours and
// one of three materials. Every click reports the pair at once, so the view
// previews it while the dialog is open; "应用" accepts, "取消" rejects.
class MaterialSettingDialog : public NlDialog
{
    Q_OBJECT

public:
    explicit MaterialSettingDialog(QWidget* parent = nullptr);
    ~MaterialSettingDialog() override;

    // Shows a pair: checks the colour (pictures follow, one signal with the
    // material checked at that moment), then the material (no signal). An
    // id without a button is skipped.
    void setColorAndMaterial(int colorId, int materialId);
    void retranslate();

    int colorId() const;
    int materialId() const;

signals:
    void sigChangeColorAndMaterial(int colorId, int materialId);

public slots:
    void slotChangeColor(QAbstractButton* button);
    void slotChangeMaterial(QAbstractButton* button);

protected:
    void changeEvent(QEvent* event) override;

private:
    QPushButton* m_blueColorBtn = nullptr;
    QPushButton* m_whiteColorBtn = nullptr;
    QPushButton* m_brownColorBtn = nullptr;
    QPushButton* m_purpleColorBtn = nullptr;
    QPushButton* m_diffuseBtn = nullptr;
    QPushButton* m_matteBtn = nullptr;
    QPushButton* m_metalBtn = nullptr;
    QLabel* m_diffuseLabel = nullptr;
    QLabel* m_matteLabel = nullptr;
    QLabel* m_metalLabel = nullptr;
    NlNormalButton* m_cancelBtn = nullptr;
    NlDefaultButton* m_applyBtn = nullptr;
    QButtonGroup* m_colorGroup = nullptr;
    QButtonGroup* m_materialGroup = nullptr;
};
