#include "ModelInfoTableView.h"

#include <QAbstractItemModel>

ModelInfoTableView::ModelInfoTableView(QWidget* parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("modelInfoTableView"));
}

void ModelInfoTableView::setModelTableMode(nlPrj::ModelTableMode mode)
{
    if (mode == m_mode) {
        return;
    }
    m_mode = mode;
    emit sigModelTableModeChanged(mode);
}

int ModelInfoTableView::rowCount() const
{
    return model() ? model()->rowCount() : 0;
}

GlobalMarkerInfoTableView::GlobalMarkerInfoTableView(QWidget* parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("globalMarkerInfoTableView"));
}
