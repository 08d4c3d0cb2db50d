#pragma once

#include "DetectPageBase.h"

// Finds the small parts of the current document's mesh that lie apart from
// its main body, shows them, and deletes their triangles on apply.
class MeshIsolatedPage : public DetectPageBase
{
    Q_OBJECT

public:
    MeshIsolatedPage(NaloFrame* frame, QWidget* parent);

    WidgetProcess* rateControl() const { return m_rate.control; }
    QPushButton* rateResetButton() const { return m_rate.reset; }

public slots:
    void slotResetIsolatedRate();
    void slotApply();
    void slotCheck();

protected:
    void initValues() override;
    void retranslatePage() override;

private:
    ParamRow m_rate;
};
