/*
 * Keeps the named parameters, replacing the whole map on each set.
 */
#include "OperationPanel.h"

OperationPanel::OperationPanel(QWidget* parent)
    : BaseWidget(parent)
{
}

void OperationPanel::setParameters(const Parameters& parameters)
{
    m_parameters = parameters;
}
