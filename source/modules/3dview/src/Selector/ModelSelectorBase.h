#pragma once

#include "IModelSelector.h"

#include <osg/ref_ptr>

#include <string>
#include <vector>

namespace osg {
class Group;
class Node;
} // namespace osg
namespace osgGA {
class GUIEventHandler;
}
namespace osgViewer {
class Viewer;
}

namespace nl {

class ISelectionView;

// What every selector shares: its kind, its view, and its own references to
// the view's model group and viewer. A selector makes its changes to the view
// through the install steps below; the base records each one and undoes them
// when the selector goes (tools out of the viewer first, then its nodes out
// of the model group, then the tool mode), and only those: whatever else
// the view added to the model group meanwhile stays.
//
// Base behaviour: options are ignored and never written back, setSelection
// does nothing, setValuePair stores the two values, isIdle answers true.
class ModelSelectorBase : public IModelSelector
{
public:
    ~ModelSelectorBase() override;

    ModelSelectorBase(const ModelSelectorBase&) = delete;
    ModelSelectorBase& operator=(const ModelSelectorBase&) = delete;

    void setOption(SelectorOption key, const OptionValue& value) override;
    void option(SelectorOption key, OptionValue& value) const override;
    SelectorType type() const override { return m_type; }
    void setSelection(const SelectionResult& result, bool invert) override;
    void setValuePair(const PlainValue& first, const PlainValue& second) override;
    bool isIdle() const override { return true; }

protected:
    ModelSelectorBase(ISelectionView* view, SelectorType type);

    ISelectionView* view() const { return m_view; }
    osg::Group* modelGroup() const;
    osgViewer::Viewer* viewer() const;
    const PlainValue& valueFirst() const { return m_valueFirst; }
    const PlainValue& valueSecond() const { return m_valueSecond; }

    // --- install steps, each undone when the selector goes
    // A new group of that name under the model group.
    osg::ref_ptr<osg::Group> addModelGroupChild(const std::string& name);
    // A node the selector made itself, put under the model group.
    void addModelGroupChild(osg::Node* node);
    // The tool joins the viewer's event handlers.
    void installTool(osgGA::GUIEventHandler* tool);
    // Keyboard focus to the view (not undone: focus has no owner to go back to).
    void takeKeyboardFocus();
    // The manipulator's tool mode on while the selector lives.
    void enterToolMode();

    // Takes the installed tools out of the viewer now, so no further event
    // reaches them; for a selector whose teardown must run after that. The
    // destructor does it too.
    void removeTools();

private:
    SelectorType m_type;
    ISelectionView* m_view;
    PlainValue m_valueFirst{};
    PlainValue m_valueSecond{};
    osg::ref_ptr<osg::Group> m_modelGroup;
    osg::ref_ptr<osgViewer::Viewer> m_viewer;
    std::vector<osg::ref_ptr<osg::Node>> m_addedNodes;
    std::vector<osg::ref_ptr<osgGA::GUIEventHandler>> m_tools;
    bool m_toolMode = false;
};

} // namespace nl
