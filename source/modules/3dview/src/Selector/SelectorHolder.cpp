#include "SelectorHolder.h"

#include "IModelSelector.h"
#include "ISelectionView.h"
#include "SelectorParam.h"

#include "LogRecord.h"

#include <utility>

namespace nl {

namespace {
const int kSelectorTypeId = qRegisterMetaType<SelectorType>("SelectorType");

bool isSelectorKind(SelectorType type)
{
    return type >= kSelectorMeshHole && type <= kSelectorClick;
}
} // namespace

SelectorHolder::SelectorHolder(ISelectionView* view, SelectorMakers makers)
    : m_view(view), m_makers(std::move(makers))
{
    (void)kSelectorTypeId;
}

SelectorHolder::~SelectorHolder() = default;

void SelectorHolder::setSelector(SelectorType type, const SelectorParam& param)
{
    if (type == kSelectorNone) {
        clearSelector();
        return;
    }
    if (!isSelectorKind(type)) {
        return;
    }
    if (m_selector && m_selector->type() == type) {
        return;
    }
    // The old selector goes before the new one exists: its tool is out of
    // the view when the new one installs its own.
    clearSelector();
    const auto maker = m_makers.find(type);
    if (maker == m_makers.end() || !maker->second || m_view == nullptr) {
        NL_WARN << "SelectorHolder::setSelector(" << static_cast<int>(type)
                << "): the view cannot start a selection tool";
        return;
    }
    m_selector = maker->second(m_view, param);
    if (!m_selector) {
        NL_WARN << "SelectorHolder::setSelector(" << static_cast<int>(type)
                << "): the view cannot start a selection tool";
    }
}

void SelectorHolder::setOption(SelectorOption key, const OptionValue& value)
{
    if (m_selector && optionValueFits(key, value)) {
        m_selector->setOption(key, value);
    }
}

void SelectorHolder::option(SelectorOption key, OptionValue& value) const
{
    if (!m_selector || !optionValueFits(key, value)) {
        return;
    }
    // The selector writes into a copy, which the caller gets only when it
    // still has the key's type.
    OptionValue answer = value;
    m_selector->option(key, answer);
    if (optionValueFits(key, answer)) {
        value = answer;
    }
}

void SelectorHolder::setValuePair(const PlainValue& first, const PlainValue& second)
{
    if (m_selector) {
        m_selector->setValuePair(first, second);
    }
}

void SelectorHolder::setSelection(const SelectionResult& result, bool invert)
{
    if (!m_selector) {
        return;
    }
    m_selector->setSelection(result, invert);
    requestUpdate();
}

void SelectorHolder::fillSelection(SelectionResult& result) const
{
    if (m_selector) {
        m_selector->selection(result);
    }
}

SelectorType SelectorHolder::selectorType() const
{
    return m_selector ? m_selector->type() : kSelectorNone;
}

void SelectorHolder::clearSelector()
{
    dropSelector();
    requestUpdate();
}

void SelectorHolder::dropSelector()
{
    // The member is empty before the selector's destructor runs, so the
    // holder answers "no selector" to anything that destructor sets off.
    std::shared_ptr<IModelSelector> old = std::move(m_selector);
    m_selector.reset();
    old.reset();
}

bool SelectorHolder::isIdle() const
{
    return m_selector ? m_selector->isIdle() : true;
}

void SelectorHolder::releaseView()
{
    dropSelector();
    m_view = nullptr;
}

void SelectorHolder::requestUpdate()
{
    if (m_view != nullptr) {
        m_view->requestUpdate();
    }
}

} // namespace nl
