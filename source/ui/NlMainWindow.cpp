#include "NlMainWindow.h"

#include "LogRecord.h"

#include <QAction>

namespace {
NlMainWindow* g_instance = nullptr;
}

NlMainWindow::NlMainWindow(QWidget* parent) : QMainWindow(parent)
{
    g_instance = this;
    setObjectName(QStringLiteral("NlMainWindow"));
    setWindowTitle(tr("NaloScan"));
    resize(1280, 800);
}

NlMainWindow::~NlMainWindow()
{
    if (g_instance == this) {
        g_instance = nullptr;
    }
    NL_DEBUG << "~NlMainWindow end";
}

NlMainWindow* NlMainWindow::instance()
{
    return g_instance;
}

QAction* NlMainWindow::action(int id) const
{
    return m_actions.value(id);
}

void NlMainWindow::setAction(int id, QAction* action)
{
    m_actions.insert(id, action);
}
