#include "ScanSimplePanel.h"

#include <atomic>

namespace {

std::atomic<bool> g_collapsed{false};

} // namespace

ScanSimplePanel::ScanSimplePanel(QWidget* content, int side, QMainWindow* mainWindow)
    : NlDockWidget(content, side, mainWindow)
{
    setObjectName(QStringLiteral("ScanSimplePanel"));
}

bool ScanSimplePanel::isCollapsed()
{
    return g_collapsed.load();
}

void ScanSimplePanel::setCollapsed(bool collapsed)
{
    g_collapsed.store(collapsed);
}
