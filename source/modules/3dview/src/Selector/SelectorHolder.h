#pragma once

#include "ISelectorHolder.h"

namespace nl {

class ASGLWidget;

// The selector holder of a view. It starts without a selector; the
// selection tools add theirs.
class SelectorHolder : public ISelectorHolder
{
public:
    explicit SelectorHolder(ASGLWidget* view);

    SelectorType selectorType() const override;
    void fillSelection(SelectionResult& result) const override;

    ASGLWidget* view() const { return m_view; }

private:
    ASGLWidget* m_view = nullptr;
};

} // namespace nl
