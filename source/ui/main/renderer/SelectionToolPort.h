#pragma once

#include <QVariantMap>

// LOCAL ADAPTER, until IViewContainer carries these operations: the
// selection-tool calls of a view container that the container seam does not
// offer yet. A container that also implements this interface is used
// through it (found by dynamic_cast); without it these steps are skipped.
class ISelectionToolPort
{
public:
    virtual ~ISelectionToolPort() = default;

    // Starts the view's selection tool of the type (nl::SelectorType) with
    // the caller's parameters, passed on unchanged.
    virtual void setSelector(int type, const QVariantMap& parameters) = 0;
    // Gives the current tool an empty result: clears what it selected.
    virtual void clearSelectionResult() = 0;
    virtual void selectAll() = 0;
    virtual void invertSelection() = 0;
};
