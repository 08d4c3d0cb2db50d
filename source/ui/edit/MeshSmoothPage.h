/*
 * Declares the smoothing page: two parameter rows, each with its own reset slot, and one apply
 * slot that uses both values together. The accessors hand out the widgets held by the rows; they
 * create nothing.
 */
#pragma once

#include "EditPageBase.h"

// Smooths the current document's mesh with a position weight and a number
// of iterations.
class MeshSmoothPage : public EditPageBase
{
    Q_OBJECT

public:
    MeshSmoothPage(NaloFrame* frame, QWidget* parent);

    WidgetProcess* weightControl() const { return m_weight.control; }
    WidgetProcess* iterationsControl() const { return m_iterations.control; }
    QPushButton* weightResetButton() const { return m_weight.reset; }
    QPushButton* iterationsResetButton() const { return m_iterations.reset; }

public slots:
    void slotResetSmoothCount();
    void slotResetSmoothWeight();
    void slotApply();

protected:
    void initValues() override;
    void retranslatePage() override;

private:
    ParamRow m_weight;
    ParamRow m_iterations;
};
