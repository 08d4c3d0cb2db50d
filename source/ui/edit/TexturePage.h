#pragma once

#include "EditPageBase.h"

#include <QPointer>

#include <atomic>

class NaloDocument;
class QButtonGroup;
class QRadioButton;

namespace nl {
class NlComboBox;
} // namespace nl

// The texture page: maps a texture onto the current document's mesh from
// the scan's colour photos or from the mesh's vertex colours. The chosen
// source is the process-wide texture mode of the documents, which the
// one-click processing and the batch processing use as well. The run can be
// cancelled. In the model table's batch-check mode the apply button hands
// the ticked models to the batch processing instead.
class TexturePage : public EditPageBase
{
    Q_OBJECT

public:
    // Source button ids.
    static constexpr int kColourPhotos = 0;
    static constexpr int kVertexColours = 2;

    TexturePage(NaloFrame* frame, QWidget* parent);
    ~TexturePage() override;

    QButtonGroup* sourceGroup() const { return m_sourceGroup; }
    QRadioButton* colourPhotosButton() const { return m_colourPhotos; }
    QRadioButton* vertexColoursButton() const { return m_vertexColours; }

signals:
    // Before every run outside batch mode: the view shows the model's
    // colours.
    void sigSetColorfulByTexture();
    // A short notice before a run (relayed by the edit panel).
    void sigKeyTip(QString text);

public slots:
    void slotTexmapTypeBtnClicked(int id);
    void slotApply();
    void slotCancelBtnClicked();

protected:
    void retranslatePage() override;

private:
    void buildPanel();
    void generateTexture();
    // The worker; true when the texture was made.
    bool runTexture(CommonProcessDialog* dialog, NaloDocument* document, int texType);

    QLabel* m_caption = nullptr;
    QButtonGroup* m_sourceGroup = nullptr;
    QRadioButton* m_colourPhotos = nullptr;
    QRadioButton* m_vertexColours = nullptr;
    // Kept hidden: the texture call always unfolds as an atlas.
    nl::NlComboBox* m_sourceCombo = nullptr;
    QLabel* m_unwrapCaption = nullptr;
    nl::NlComboBox* m_unwrapCombo = nullptr;

    QPointer<NaloDocument> m_runDocument;
    std::atomic<bool> m_cancelled{false};
};
