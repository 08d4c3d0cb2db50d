/*
 * Declares the page that sharpens a mesh: one parameter row for the strength, a reset slot that
 * restores the configured default, and an apply slot that starts the operation.
 */
#pragma once

#include "EditPageBase.h"

// Sharpens the current document's mesh with a strength.
class MeshSharpenPage : public EditPageBase
{
    Q_OBJECT

public:
    MeshSharpenPage(NaloFrame* frame, QWidget* parent);

    WidgetProcess* strengthControl() const { return m_strength.control; }
    QPushButton* strengthResetButton() const { return m_strength.reset; }

public slots:
    void slotResetSharpenWeight();
    void slotApply();

protected:
    void initValues() override;
    void retranslatePage() override;

private:
    ParamRow m_strength;
};
