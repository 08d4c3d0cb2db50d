// The start page and the main window: the page is the program's first
// window; it brings the main window up for a new or an existing project,
// and the main window's return home brings the page back.
#include "NlApplication.h"

#include "NlMainWindow.h"
#include "NlToast.h"
#include "ProjectCommandRules.h"
#include "StartPageWidget.h"

#include <QDir>
#include <QPointer>
#include <QtDebug>

void NlApplication::connectStartPage(StartPageWidget& page, NlMainWindow& window)
{
    QPointer<StartPageWidget> pagePtr = &page;
    NlMainWindow* w = &window;

    StartPageWidget::Host host;
    // Model files have no project check; projects of this program do.
    host.checkProjectOpenable = [w](const QString& path) {
        return !nlmain::isProjectFile(path) || w->checkProjectOpenable(path);
    };
    host.showMainWindow = [w] { w->showMaximized(); };
    host.hideMainWindow = [w] { w->hide(); };
    host.openProject = [w](const QString& path) { return w->openProjectFile(path); };
    page.setHost(std::move(host));

    // New project: the window's name and folder dialog, then the project.
    connect(&page, &StartPageWidget::sigNewProject, w, [w, pagePtr] {
        if (!pagePtr || !w->readyToCloseProject()) {
            return;
        }
        QString name;
        QString path;
        if (!w->getPrjName(name, path, pagePtr)) {
            return;
        }
        w->closeDocument();
        if (!w->newDocument(name, path)) {
            NlToast::showToast(tr("新建工程失败"), pagePtr, 3, 3000);
            return;
        }
        w->showMaximized();
        pagePtr->hide();
    });
    // Open: the file is chosen over the page, and the main window comes up
    // only for a chosen file that passes the project check (the page's
    // own opening); nothing chosen leaves the page as it was.
    connect(&page, &StartPageWidget::sigOpenProject, w, [w, pagePtr] {
        if (!pagePtr) {
            return;
        }
        const QString file = w->askProjectFile(pagePtr);
        if (file.isEmpty() || !pagePtr) {
            return;
        }
        w->rememberOpenFolder(file);
        pagePtr->openDocument(QDir::toNativeSeparators(file));
    });
    connect(w, &NlMainWindow::sigReturnStartHome, &page, [w, pagePtr](bool flag) {
        w->hide();
        pagePtr->slotReturnStartHome(flag);
    });
    connect(w, &NlMainWindow::sigCloseUsbToast, &page, &StartPageWidget::slotCloseUsbToast);
}
