/*
 * Keeps a record of what a selector changed in its view, so that destruction takes back just that.
 * addModelGroupChild, installTool and enterToolMode make their change and note it in m_addedNodes,
 * m_tools or m_toolMode, which the destructor works through. The view is a plain pointer and must
 * outlive the selector, while the model group and the viewer are held by reference.
 */
#include "ModelSelectorBase.h"

#include "ISelectionView.h"

#include <osg/Group>
#include <osgGA/GUIEventHandler>
#include <osgViewer/Viewer>

#include <algorithm>

namespace nl {

ModelSelectorBase::ModelSelectorBase(ISelectionView* view, SelectorType type)
    : m_type(type),
      m_view(view),
      m_modelGroup(view != nullptr ? view->selectionModelGroup() : nullptr),
      m_viewer(view != nullptr ? view->selectionViewer() : nullptr)
{
}

ModelSelectorBase::~ModelSelectorBase()
{
    // Needs m_viewer, so it runs before the references are dropped below.
    removeTools();
    if (m_modelGroup.valid() && !m_addedNodes.empty()) {
        for (auto it = m_addedNodes.rbegin(); it != m_addedNodes.rend(); ++it) {
            m_modelGroup->removeChild(it->get());
        }
        m_modelGroup->dirtyBound();
    }
    m_addedNodes.clear();
    // Switched off only when this selector switched it on.
    if (m_toolMode && m_view != nullptr) {
        m_view->setManipulatorToolMode(false);
    }
    m_viewer = nullptr;
    m_modelGroup = nullptr;
}

void ModelSelectorBase::setOption(SelectorOption, const OptionValue&) {}

void ModelSelectorBase::option(SelectorOption, OptionValue&) const {}

void ModelSelectorBase::setSelection(const SelectionResult&, bool) {}

void ModelSelectorBase::setValuePair(const PlainValue& first, const PlainValue& second)
{
    m_valueFirst = first;
    m_valueSecond = second;
}

osg::Group* ModelSelectorBase::modelGroup() const { return m_modelGroup.get(); }

osgViewer::Viewer* ModelSelectorBase::viewer() const { return m_viewer.get(); }

osg::ref_ptr<osg::Group> ModelSelectorBase::addModelGroupChild(const std::string& name)
{
    osg::ref_ptr<osg::Group> group = new osg::Group;
    group->setName(name);
    // Without a model group the new group is still returned to the caller, but it has no parent
    // and is not recorded.
    addModelGroupChild(group.get());
    return group;
}

void ModelSelectorBase::addModelGroupChild(osg::Node* node)
{
    if (node == nullptr || !m_modelGroup.valid()) {
        return;
    }
    m_modelGroup->addChild(node);
    m_addedNodes.emplace_back(node);
}

void ModelSelectorBase::installTool(osgGA::GUIEventHandler* tool)
{
    // A tool is recorded only when it is handed to a viewer, so removal matches installation.
    if (tool == nullptr || !m_viewer.valid()) {
        return;
    }
    m_viewer->addEventHandler(tool);
    m_tools.emplace_back(tool);
}

void ModelSelectorBase::takeKeyboardFocus()
{
    if (m_view != nullptr) {
        m_view->takeKeyboardFocus();
    }
}

void ModelSelectorBase::enterToolMode()
{
    if (m_view != nullptr) {
        m_view->setManipulatorToolMode(true);
        m_toolMode = true;
    }
}

void ModelSelectorBase::removeTools()
{
    // m_tools keeps each tool alive until it is out of the viewer's list.
    for (auto it = m_tools.rbegin(); it != m_tools.rend(); ++it) {
        if (m_viewer.valid()) {
            m_viewer->removeEventHandler(it->get());
        }
    }
    // The emptied list makes a second call do nothing: a derived destructor may call this before
    // the base destructor does.
    m_tools.clear();
}

} // namespace nl
