#pragma once

#include "NlDialog.h"

class NlDefaultButton;
class QLabel;
class QRadioButton;

// Asks for the file format of an export, PLY or OBJ, and only records the
// choice: the caller reads selectedType() after exec() gave 1. The title
// bar's close button ends it with 0; Escape does not close it.
class ExportTypeSelectionDialog : public NlDialog
{
    Q_OBJECT

public:
    enum Type { Ply = 0, Obj = 1 };

    explicit ExportTypeSelectionDialog(QWidget* parent = nullptr);

    // 0 PLY (the start), 1 OBJ.
    int selectedType() const { return m_selectedType; }

    QRadioButton* plyButton() const { return m_ply; }
    QRadioButton* objButton() const { return m_obj; }
    NlDefaultButton* okButton() const { return m_ok; }

public slots:
    // Ends the dialog accepted (1).
    void slotSelected();

private:
    int m_selectedType = Ply;
    QLabel* m_prompt = nullptr;
    QRadioButton* m_ply = nullptr;
    QRadioButton* m_obj = nullptr;
    NlDefaultButton* m_ok = nullptr;
};
