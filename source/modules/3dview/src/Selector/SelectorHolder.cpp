#include "SelectorHolder.h"

namespace nl {

namespace {
const int kSelectorTypeId = qRegisterMetaType<SelectorType>("SelectorType");
}

SelectorHolder::SelectorHolder(ASGLWidget* view) : m_view(view)
{
    (void)kSelectorTypeId;
}

SelectorType SelectorHolder::selectorType() const
{
    return kSelectorNone;
}

void SelectorHolder::fillSelection(SelectionResult& /*result*/) const
{
}

} // namespace nl
