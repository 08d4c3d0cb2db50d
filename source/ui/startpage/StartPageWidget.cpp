// The start page: construction, connections and the opening of projects.
#include "StartPageWidget.h"

#include "ExampleDataDownloader.h"
#include "ExampleProjectInstaller.h"
#include "IconButton.h"
#include "LogRecord.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "NlUsbToast.h"
#include "ProjectInfoIconView.h"
#include "ProjectInfoModel.h"
#include "ProjectInfoTableView.h"
#include "QMenuWidget.h"
#include "StartPageServices.h"
#include "SwitchButton.h"
#include "WidgetTitleBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QWidgetAction>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

// The order of the steps matters: the services must be in place before anything calls them,
// buildWindow must have made the widgets and the downloader must exist before initConnect wires
// their signals, and applyAcceleration comes last because it writes to both the configuration and
// the services.
StartPageWidget::StartPageWidget(StartPageServices* services, QWidget* parent)
    : BaseWidget(parent)
{
    setObjectName(QStringLiteral("StartPageWidget"));
    // A null argument gets the base class object, whose answers are those of a program without a
    // main window or scanner. m_services is therefore never null, and the rest of the page calls
    // it without a check.
    m_services = services != nullptr ? services : new StartPageServices;
    // The page takes ownership, whatever parent the caller had set: the object is deleted with the
    // page's other children, so the caller must not delete it.
    m_services->setParent(this);
    // The example project joins the recent projects at the first start,
    // before the list is read.
    ExampleProjectInstaller::install();
    m_networkManager = new QNetworkAccessManager(this);
    m_exampleDownloader = new ExampleDataDownloader(m_networkManager, this);
    buildWindow();
    setMouseTracking(true);
    initConnect();
    showNotConnected();
    applyAcceleration();
    if (!NaloScanConfig::getEnvironmentCheckFlag()) {
        // Queued, so the dialog slot runs only when the event loop is reached, after the
        // constructor has returned. The slot is looked up by its name at run time; renaming it
        // still compiles but the call then fails with only a warning.
        QMetaObject::invokeMethod(this, "slotShowBenchmarkDialog", Qt::QueuedConnection);
    }
}

StartPageWidget::~StartPageWidget()
{
    // The timer is stopped and released here, while the page's members and child widgets still
    // exist; the children are deleted later, by the base class destructors.
    stopConnectedTimer();
    m_connectedTimer.reset();
    qDebug() << "~StartPageWidget end";
}

void StartPageWidget::setServices(StartPageServices* services)
{
    // Passing the current object must do nothing, because otherwise the delete below would destroy
    // the very object that m_services still points to.
    if (services == nullptr || services == m_services) {
        return;
    }
    StartPageServices* old = m_services;
    // The member is switched before the old object is deleted, so it never points to a dead
    // object. Deleting the old one also drops its signal connections, so connectServices does not
    // leave the page listening to two sources.
    m_services = services;
    m_services->setParent(this);
    delete old;
    connectServices();
    // The new object has received neither the parameter folder nor the status suffix yet, so both
    // are sent again.
    applyAcceleration();
}

void StartPageWidget::applyAcceleration()
{
    const QString folder = QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation).value(0);
    m_services->setParamPath(folder + QStringLiteral("/cameraparam"));

    QStringList gpus;
    for (const GpuInfo& gpu : NaloScanGlobal::getSupportedGpuList()) {
        gpus << gpu.name;
    }
    // The names keep the order of the supported list, because the first one is taken when none is
    // configured: with "A" and "B" supported and nothing configured, mode 1 and "A" are stored.
    const startpage::AccelerationChoice choice =
        startpage::chooseAcceleration(gpus, NaloScanConfig::getCurSelectionGPUName(QString()));
    if (choice.store) {
        NaloScanConfig::setLineCalculateMode1(choice.mode);
        NaloScanConfig::setCurSelectionGPUName(choice.gpuName);
        if (choice.mode != 0) {
            NL_INFO << "Set the current calculation mode to GPU, GPU name: " << choice.gpuName;
        } else {
            NL_INFO << "Set the current calculation mode to CPU";
        }
    }
    // The mode is read back from the configuration and not taken from choice, whose mode stays 0
    // when nothing is to be stored, even if mode 1 was saved earlier. The text reaches tr() as a
    // variable, so its translation has to be registered under this class's context elsewhere.
    m_services->setStatusSuffixText(
        tr(startpage::accelerationText(NaloScanConfig::getLineCalculateMode1(0))));
}

// Every connection of the page's own widgets; those of the services follow
// in connectServices (again whenever the services are replaced). The
// feedback button stays hidden, but its signal is wired.
void StartPageWidget::initConnect()
{
    // Connections written with SIGNAL and SLOT are matched by text at run time, so a renamed
    // signal or slot gives a warning and a dead button, not a compile error.
    connect(m_titleBar, SIGNAL(sigClose()), this, SLOT(slotScreenClose()));
    connect(m_titleBar, &WidgetTitleBar::sigMaxOrNormal1, this, &StartPageWidget::slotScreenMaxOrNormal);
    connect(m_titleBar, SIGNAL(sigHide()), this, SLOT(slotScreenHide()));
    connect(m_titleBar, SIGNAL(sigSettingBtnClicked()), this, SLOT(slotSettingBtnClicked()));
    connect(m_titleBar, SIGNAL(sigFeedbackBtnClicked()), this, SLOT(slotFeedbackBtnClicked()));
    connect(m_homeIconBtn, &QPushButton::clicked, this, [this] { showTab(startpage::Tab::Home); });
    connect(m_homelearnBtn, &QPushButton::clicked, this, [this] { showTab(startpage::Tab::Learn); });
    connect(m_contactIconBtn, &QPushButton::clicked, this, &StartPageWidget::slotcontactBtnClicked);
    connect(m_scannerCaliBtn, &QPushButton::clicked, this, &StartPageWidget::slotCalibrationBtnClicked);
    // m_services is read at the click, not captured, so this connection stays valid after
    // setServices has replaced the object.
    connect(m_langtBtn, &QPushButton::clicked, this, [this] { m_services->popupLanguageMenu(this, m_langtBtn); });
    connect(m_startNewScan, &IconButton::sigClicked, this, &StartPageWidget::slotNewScanBtnClicked);
    connect(m_startScannerSetBtn, SIGNAL(sigClicked()), this, SLOT(slotShowDevSetView()));

    connect(m_phoneImportBtn, &QPushButton::clicked, this, &StartPageWidget::slotPhoneImportBtnClicked);
    connect(m_quendaImportBtn, &QPushButton::clicked, this, &StartPageWidget::slotQUENDAImportBtnClicked);
    connect(m_unscannedLabel, &QLabel::linkActivated, this, &StartPageWidget::slotUnscannedLinkActivated);
    // The count, the empty tile and the unscanned line follow every change
    // of the rows (imports and saves add rows while the page shows).
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &StartPageWidget::refreshProjectsHeader);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &StartPageWidget::refreshProjectsHeader);
    connect(m_model, &QAbstractItemModel::modelReset, this, &StartPageWidget::refreshProjectsHeader);
    // Projects without a scan have no card, so a change among them need not insert or remove a row
    // and needs its own signal.
    connect(m_model, &ProjectInfoModel::unscannedChanged, this, &StartPageWidget::refreshProjectsHeader);
    connect(m_listModeBtn, &QPushButton::clicked, this, &StartPageWidget::slotListModeSwitchBtnClicked);
    connect(m_iconModeBtn, &QPushButton::clicked, this, &StartPageWidget::slotIconModeSwitchBtnClicked);
    // The menu actions are found by position: open, show folder, rename, delete. The list must
    // hold at least these four in this order; an action inserted in front would shift each slot to
    // the wrong entry.
    connect(m_projectMenuActions.at(0), &QAction::triggered, this, &StartPageWidget::slotMenuOpenProjectClicked);
    connect(m_projectMenuActions.at(1), &QAction::triggered, this, &StartPageWidget::slotMenuOpenPrjDirClicked);
    connect(m_projectMenuActions.at(2), &QAction::triggered, this, &StartPageWidget::slotMenuRenameClicked);
    connect(m_projectMenuActions.at(3), &QAction::triggered, this, &StartPageWidget::slotMenuDeleteClicked);

    // The grid and the table report to the same slots, so a new item signal has to be wired for
    // both views. Only the table adds a select-all box and sorting, through its header.
    connect(m_iconView, &ProjectInfoIconView::sigItemCheckboxClicked, this, &StartPageWidget::slotPrjCheckboxClicked);
    connect(m_iconView, &ProjectInfoIconView::sigItemMoreBtnClicked, this, &StartPageWidget::slotPrjMoreBtnClicked);
    connect(m_iconView, &ProjectInfoIconView::sigItemDeleteBtnClicked, this,
            &StartPageWidget::slotPrjDeleteBtnClicked);
    connect(m_iconView, &ProjectInfoIconView::sigItemDoubleClicked, this, &StartPageWidget::slotPrjDoubleClicked);
    connect(m_iconView, &ProjectInfoIconView::sigItemNameChanged, this, &StartPageWidget::slotPrjNameChanged);
    connect(m_iconView, &ProjectInfoIconView::sigItemDownloadClicked, this,
            &StartPageWidget::slotPrjDownloadClicked);

    connect(m_tableView, &ProjectInfoTableView::sigItemCheckboxClicked, this,
            &StartPageWidget::slotPrjCheckboxClicked);
    connect(m_tableView, &ProjectInfoTableView::sigItemMoreBtnClicked, this, &StartPageWidget::slotPrjMoreBtnClicked);
    connect(m_tableView, &ProjectInfoTableView::sigItemDeleteBtnClicked, this,
            &StartPageWidget::slotPrjDeleteBtnClicked);
    connect(m_tableView, &ProjectInfoTableView::sigItemDoubleClicked, this, &StartPageWidget::slotPrjDoubleClicked);
    connect(m_tableView, &ProjectInfoTableView::sigItemNameChanged, this, &StartPageWidget::slotPrjNameChanged);
    connect(m_tableView, &ProjectInfoTableView::sigAllItemCheckboxClicked, this,
            &StartPageWidget::slotAllPrjCheckboxClicked);
    connect(m_tableView->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            &StartPageWidget::slotPrjTableViewSortChanged);
    connect(m_tableView, &ProjectInfoTableView::sigItemDownloadClicked, this,
            &StartPageWidget::slotPrjDownloadClicked);

    // This box shares its slot with the one in the table's header. The clicked signal comes from a
    // click and not from setChecked, so code that updates the box does not start the slot again.
    connect(m_deleteBarCheckbox, &QCheckBox::clicked, this, &StartPageWidget::slotAllPrjCheckboxClicked);
    connect(m_deleteBarButton, &QPushButton::clicked, this, &StartPageWidget::slotPrjDelBarDeleteBtnClicked);

    connect(m_exampleDownloader, &ExampleDataDownloader::progressChanged, this, &StartPageWidget::onExampleProgress);
    connect(m_exampleDownloader, &ExampleDataDownloader::finished, this, &StartPageWidget::onExampleFinished);
    connect(m_exampleDownloader, &ExampleDataDownloader::failed, this, &StartPageWidget::onExampleFailed);

    // Closing the notice here also closes the main window's. In the other direction,
    // sigCloseUsbToast only hides this one and calls nothing back, so the two cannot trigger each
    // other in a loop.
    connect(m_usbToast, &NlUsbToast::sigClose, this, [this] {
        m_usbToast->hide();
        m_services->closeMainWindowUsbToast();
    });
    connectServices();
}

void StartPageWidget::connectServices()
{
    // Run this once per services object: a second run on the same object would double each
    // connection, and every slot would then answer twice.
    StartPageServices* s = m_services;
    connect(s, &StartPageServices::sigReturnStartHome, this, &StartPageWidget::slotReturnStartHome);
    connect(s, &StartPageServices::sigMainwindowShowed, this, [this] {
        m_scanPromptArmed = false;
        stopConnectedTimer();
    });
    connect(s, &StartPageServices::sigScannerConnect, this, &StartPageWidget::slotScannerConnect);
    connect(s, &StartPageServices::sigScannerDisconnect, this, &StartPageWidget::slotScannerDisconnect);
    connect(s, &StartPageServices::sigRestart, this, &StartPageWidget::slotScannerRestart);
    connect(s, &StartPageServices::sigScannerUnSupport, this, &StartPageWidget::slotScannerUnSupport);
    connect(s, &StartPageServices::sigUpgradeChecked, this, &StartPageWidget::slotFirmwareUpgradeChecked);
    connect(s, &StartPageServices::sigContinueUpgrade, this, &StartPageWidget::slotContinueOtaUpgrade);
    connect(s, &StartPageServices::sigExitUpgrade, this, &StartPageWidget::slotExitOtaUpgrade);
    connect(s, &StartPageServices::sigPostVersionFail, this, &StartPageWidget::slotPostFailOtaUpgrade);
    connect(s, &StartPageServices::sigLatestVersion, this, &StartPageWidget::slotCheckNaloVersion);
    connect(s, &StartPageServices::sigScannerConnectting, this, &StartPageWidget::slotScannerConnectting);
    connect(s, &StartPageServices::sigProjectNotSupported, this, &StartPageWidget::slotProjectNotSupported);
    connect(s, &StartPageServices::sigProjectNotSupported2, this, &StartPageWidget::slotProjectNotSupported2);
    connect(s, &StartPageServices::sigCloseUsbToast, this, [this] { m_usbToast->hide(); });
    connect(s, &StartPageServices::sigProjectShared, this, &StartPageWidget::slotProjectShared);
}

// The result is false on every path, including the one that schedules an opening, so callers
// cannot tell from it whether a project opens. Success or failure is dealt with in the timer's
// function.
bool StartPageWidget::openDocument(const QString& path)
{
    // A request that arrives while the page is hidden or a modal dialog is up is dropped, not kept
    // for later.
    if (!isVisible() || QApplication::activeModalWidget()) {
        return false;
    }
    if (!m_services->checkProjectOpenable(path)) {
        if (!path.isEmpty()) {
            // A refused project stays in the list but loses its place: refusing "a" in a, b, c
            // gives b, c, a. This is saved before the model is rebuilt, so that the rows can
            // follow the new order.
            NaloScanConfig::setRecentProjects(startpage::moveToEnd(NaloScanConfig::getRecentProjects(), path));
        }
        m_model->initPrjData();
        repaintProjects();
        setEmptyState(m_model->rowCount() <= 0);
        return false;
    }
    if (path.isEmpty()) {
        return false;
    }
    // The flag is set before the switch to the main window and cleared only after openProject, and
    // after the return to the start page if that failed, so code run by either step sees an
    // opening in progress.
    m_openingProject = true;
    slotEnterMainWidget();
    // The page is the timer's context: a page destroyed meanwhile opens nothing.
    QTimer::singleShot(100, this, [this, path] {
        // By now the start page has already been left, so a failed opening has to bring it back.
        // The path is captured by value because the caller's string may be gone when the timer
        // fires.
        if (!m_services->openProject(path)) {
            slotReturnStartHome(false);
        }
        m_openingProject = false;
    });
    return false;
}
