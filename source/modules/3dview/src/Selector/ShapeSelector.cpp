/*
 * Links one box select tool to a view. The constructor builds the tool on the model group, gives
 * it the view and a callback, and installs it; after that the methods pass options and selections
 * straight through, so the tool itself holds the selection and the settings. Reports travel the
 * other way, from the tool through ShapeToolCallback to the view's notifications. The destructor
 * first detaches the tool and only then cuts these links.
 */
#include "ShapeSelector.h"

#include "DrawBoxSelectHandler.h"
#include "ISelectionView.h"
#include "SelectorParam.h"

#include <osg/Group>

#include <limits>

namespace nl {

namespace {

// The tool's reports as the view's notifications of the shape kind.
class ShapeToolCallback : public qd3DSelect::DrawBoxSelectHandler::Callback
{
public:
    explicit ShapeToolCallback(ISelectionView* view) : m_view(view) {}

    void countChanged(unsigned int count) override
    {
        if (m_view != nullptr) {
            m_view->notifyCountChanged(kSelectorShape, count);
        }
    }
    void drawingStateChanged(bool drawing, bool second) override
    {
        if (m_view != nullptr) {
            m_view->notifyDrawingState(drawing, second);
        }
    }

private:
    // Not owned: the view has to outlive the callback's use, which the selector's destructor ends
    // by taking the callback off the tool.
    ISelectionView* m_view;
};

} // namespace

ShapeSelector::ShapeSelector(ISelectionView* view, const SelectorParam& param)
    : ModelSelectorBase(view, kSelectorShape)
{
    _selectBoxGroup = addModelGroupChild("SelectBox");
    _handler = new qd3DSelect::DrawBoxSelectHandler(modelGroup(), _selectBoxGroup.get(), viewer(),
                                                    qd3DSelect::Rectangle,
                                                    view != nullptr ? view->selectionPixelRatio() : 1,
                                                    param.modelNode, param.pointCloud, param.triMesh);
    // The tool gets the view and the callback before it goes into the viewer, so that even its
    // first event can be reported.
    _handler->setView(view);
    _handler->setCallback(new ShapeToolCallback(view));
    installTool(_handler.get());
    takeKeyboardFocus();
    enterToolMode();
}

ShapeSelector::~ShapeSelector()
{
    // Colours back and outlines gone while the tool still knows the view;
    // then the tool leaves the viewer (the base removes "SelectBox" and
    // ends the tool mode).
    _handler->detach();
    _handler->setView(nullptr);
    _handler->setCallback(nullptr);
    removeTools();
    _handler = nullptr;
    _selectBoxGroup = nullptr;
}

void ShapeSelector::setOption(SelectorOption key, const OptionValue& value)
{
    switch (key) {
    case kOptionSelectThrough:
        if (const bool* on = std::get_if<bool>(&value)) {
            _handler->setSelectThrough(*on);
            takeKeyboardFocus();
        }
        break;
    case kOptionMode:
        if (const int* mode = std::get_if<int>(&value)) {
            _handler->setSelectMode(*mode);
            takeKeyboardFocus();
        }
        break;
    case kOptionBrushRadius:
        if (const int* radius = std::get_if<int>(&value)) {
            _handler->setBrushRadius(*radius);
        }
        break;
    }
}

// An unknown key leaves value as the caller set it; a known key overwrites it, whatever type it
// held before.
void ShapeSelector::option(SelectorOption key, OptionValue& value) const
{
    switch (key) {
    case kOptionSelectThrough:
        value = _handler->selectThrough();
        break;
    case kOptionMode:
        value = _handler->selectMode();
        break;
    case kOptionBrushRadius:
        value = _handler->brushRadius();
        break;
    }
}

void ShapeSelector::selection(SelectionResult& result) const
{
    // Ascending: each index goes in at the end of the set.
    result.indices.clear();
    for (int index : _handler->selectedIndexList()) {
        // A negative number would become a huge index in the unsigned result: -1 would turn into
        // 4294967295.
        if (index >= 0) {
            result.indices.insert(result.indices.end(), static_cast<std::uint32_t>(index));
        }
    }
}

void ShapeSelector::setSelection(const SelectionResult& result, bool invert)
{
    std::set<int> indices;
    for (std::uint32_t index : result.indices) {
        // Indices above 2147483647 do not fit the tool's ints and are left out; the cast would
        // turn 3000000000 into a negative number.
        if (index <= static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
            indices.insert(indices.end(), static_cast<int>(index));
        }
    }
    _handler->setSelection(indices, invert);
    takeKeyboardFocus();
}

void ShapeSelector::setValuePair(const PlainValue&, const PlainValue&) {}

bool ShapeSelector::isIdle() const { return !_handler->isDrawing(); }

std::shared_ptr<IModelSelector> makeShapeSelector(ISelectionView* view, const SelectorParam& param)
{
    return std::make_shared<ShapeSelector>(view, param);
}

} // namespace nl
