// The start page: the builders of the widget tree and the texts.
#include "StartPageWidget.h"

#include "BuildInfo.h"
#include "ButtonHoverWatcher.h"
#include "IconButton.h"
#include "LanguageMgr.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "NlBaseResources.h"
#include "NlUsbToast.h"
#include "ProjectInfoIconView.h"
#include "ProjectInfoListResources.h"
#include "ProjectInfoModel.h"
#include "ProjectInfoTableView.h"
#include "QMenuWidget.h"
#include "StartPageServices.h"
#include "SwitchButton.h"
#include "TutorialPages.h"
#include "TutorialWidget.h"
#include "WidgetTitleBar.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsBlurEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// Reads the page's style sheet from the compiled-in resources, so the resource must be registered
// before the call, as buildWindow does. A failed open gives an empty string, and the page then
// simply has no style rules of its own.
QString readStyleSheet()
{
    QFile file(QStringLiteral(":/startpage/startpage.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// The selector names the type QWidget, so once set on the panel it matches the widgets inside it
// as well, labels and button included. A child that must not get the dark background needs a rule
// of its own.
const QString kDevicePanelStyle = QStringLiteral("QWidget {background-color: #292929; border-radius: 8px;} ");
// Set on the picture label itself. In Qt a widget's own sheet wins over one inherited from a
// parent, so the transparent background here beats the dark one of kDevicePanelStyle.
const QString kDeviceIconAtStart =
    QStringLiteral("QLabel{ background-color: transparent; image: url(:/res/icon/tip/connectTip.png);}");

} // namespace

// Builds the whole page in one pass: resources and style, window flags, title bar, the two
// columns, the floating parts, the geometry, and the texts at the end. The order matters, because
// later steps use the widgets of earlier ones without checking them for null.
void StartPageWidget::buildWindow()
{
    // Explicit registration keeps the resource available even when it is linked in from a static
    // library, where the linker could otherwise drop it. It has to come before readStyleSheet,
    // which reads from it.
    Q_INIT_RESOURCE(startpage);
    // The kit's pictures the page names (connection and setting icons) and
    // those of the project lists.
    nlInitBaseResources();
    initProjectInfoListResources();
    setStyleSheet(readStyleSheet());

    // The minimum size stands in for the screen when there is no primary screen, so openingSize
    // gets a usable limit in that case too. Otherwise the limit is the screen without task bars
    // and docks.
    QSize available(startpage::kMinimumWidth, startpage::kMinimumHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        available = screen->availableGeometry().size();
    }
    const QSize size = startpage::openingSize(NaloScanConfig::getStartPageSize(), available);
    const bool maximised = NaloScanConfig::getStartPageMaximun();

    setMinimumSize(startpage::kMinimumWidth, startpage::kMinimumHeight);
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 7);
    m_mainLayout->setSpacing(0);
    // Changing the window flags hides a window that is already shown, so this is done before
    // showMaximized. The existing flags are kept and only the frame is taken away.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // On Windows translucency works only for a frameless window, so this attribute depends on the
    // flag set just above.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Nalo Scan"));

    // The bar is created only when there is none yet, while adding it to the layout below happens
    // in either case.
    if (m_titleBar == nullptr) {
        m_titleBar = new WidgetTitleBar(this, false, false);
        m_titleBar->setObjectName(QStringLiteral("startPageTitleBar"));
        m_titleBar->setFixedHeight(36);
        m_titleBar->setTitle(startpage::titleText(nl::kVersionMajor, nl::kVersionMinor, nl::kVersionPatch));
        m_titleBar->setMaxBtnHidden(false);
        m_titleBar->setSettingBtnVisible(true);
        m_titleBar->setFeedbackBtnVisible(false);
        m_titleBar->setFixedBtnHidden(true);
    }
    m_mainLayout->addWidget(m_titleBar);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildLeftColumn());
    body->addWidget(buildContent(), 1);
    m_mainLayout->addLayout(body, 1);
    // The delete bar and the menu belong to no layout. The bar is placed by hand in
    // updateDeleteBar, which measures the left column and the projects panel, so both columns are
    // built first.
    buildDeleteBar();
    buildProjectMenu();

    // The stored size is used only in the normal case. A maximised page is shown right here, and
    // the title bar is told so that its button matches the window's state.
    if (maximised) {
        showMaximized();
        m_titleBar->setMaxBtnChoose(true);
    } else {
        resize(size);
        centerOnScreen();
    }

    // The toast is a direct child of the page outside the layouts. Being created after the columns
    // and the delete bar, it lies above them in the stacking order.
    m_usbToast = new NlUsbToast(this);
    m_usbToast->setObjectName(QStringLiteral("startPageUsbToast"));
    m_usbToast->hide();
    // Comes last because retranslate writes to nearly every widget made above, including the toast
    // and the menu rows, and most of those pointers are used unchecked.
    retranslate();
}

// Makes one entry of the left column and hands its button, icon and text back through the
// reference parameters. The name is a prefix: "homeIcon" names the button "homeIconBtn", while the
// caller names the two labels. The row itself is returned so that a caller can lay something over
// it. m_leftColumn must exist before the call.
QWidget* StartPageWidget::buildTabRow(QVBoxLayout* column, SwitchButton*& button, QLabel*& icon, QLabel*& text,
                                      const QString& name)
{
    auto* row = new QWidget(m_leftColumn);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    button = new SwitchButton(row);
    button->setObjectName(name + QStringLiteral("Btn"));
    // buildLeftColumn places the "New" badge by these two numbers, so a change of the button's
    // size has to be carried over there.
    button->setFixedSize(208, 48);
    button->setCursor(Qt::PointingHandCursor);
    auto* inner = new QHBoxLayout(button);
    inner->setContentsMargins(20, 0, 0, 0);
    inner->setSpacing(4);
    icon = new QLabel(button);
    icon->setFixedSize(20, 20);
    text = new QLabel(button);
    // The labels let clicks through to the button under them.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(icon);
    inner->addSpacing(8);
    inner->addWidget(text);
    inner->addStretch(1);
    rowLayout->addWidget(button);
    // Takes up what the button leaves free and so holds it at the left. The column offers 256
    // pixels and the button uses 208, which leaves 48 to this spacer.
    rowLayout->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    column->addWidget(row);
    return row;
}

// Fills the column from top to bottom: logo, three tabs, a stretch, then the guide box, the
// language and calibration buttons and the calibration date. The stretch takes the spare height,
// so the lower group stays at the bottom edge when the window grows.
QWidget* StartPageWidget::buildLeftColumn()
{
    m_leftColumn = new QWidget(this);
    m_leftColumn->setObjectName(QStringLiteral("startLeftColumn"));
    // With the left margin of 32 and no right margin, 288 leaves 256 pixels for the contents. The
    // language and calibration buttons are fixed to exactly that width.
    m_leftColumn->setFixedWidth(288);
    m_leftColumn->setMouseTracking(true);
    auto* column = new QVBoxLayout(m_leftColumn);
    column->setContentsMargins(32, 24, 0, 20);
    column->setSpacing(5);

    auto* logo = new QLabel(m_leftColumn);
    logo->setObjectName(QStringLiteral("NaloIconLabel"));
    logo->setFixedSize(56, 56);
    column->addWidget(logo);
    column->addSpacing(24);

    buildTabRow(column, m_homeIconBtn, m_homeIconLabel, m_homeTextLabel, QStringLiteral("homeIcon"));
    m_homeIconLabel->setObjectName(QStringLiteral("homeIconLabel"));
    m_homeTextLabel->setObjectName(QStringLiteral("homeTextLabel"));
    // The home tab starts as the chosen one, which agrees with buildContent, where the learning
    // and support pages begin hidden.
    m_homeIconBtn->setChoose(true);
    column->addSpacing(11);

    // This is the one tab whose row is kept, because the badge below becomes its child.
    QWidget* learnRow =
        buildTabRow(column, m_homelearnBtn, m_learnIconLabel, m_learnTextLabel, QStringLiteral("homelearn"));
    m_homelearnBtn->setObjectName(QStringLiteral("homelearnBtn"));
    m_learnIconLabel->setObjectName(QStringLiteral("learnIconLabel"));
    m_learnTextLabel->setObjectName(QStringLiteral("learnTextLabel"));
    // The badge is in no layout and is placed by numbers: 208 - 44 - 12 puts its left edge at 152,
    // so it ends 12 pixels before the button's right edge. Vertically, 12 above, 24 of height and
    // 12 below add up to the button's 48.
    m_learnNewTip = new QLabel(QStringLiteral("New"), learnRow);
    m_learnNewTip->setObjectName(QStringLiteral("learnNewTip"));
    m_learnNewTip->setFixedSize(44, 24);
    m_learnNewTip->setAlignment(Qt::AlignCenter);
    m_learnNewTip->setAttribute(Qt::WA_TransparentForMouseEvents);
    // At the right and the top of the row's button.
    m_learnNewTip->move(208 - 44 - 12, 12);
    // The badge and the button are children of the same row, so the badge is lifted to be drawn
    // over the button. Clicks still pass through it to the button.
    m_learnNewTip->raise();
    // Shown for a stored value up to and including 2; a 3 hides it. The value is read here at
    // build time, and retranslate does not look at it again.
    m_learnNewTip->setVisible(NaloScanConfig::getLearnVersion(0) <= 2);
    column->addSpacing(11);

    buildTabRow(column, m_contactIconBtn, m_contactIconLabel, m_contactTextLabel, QStringLiteral("contactIcon"));
    m_contactIconLabel->setObjectName(QStringLiteral("contactIconLabel"));
    m_contactTextLabel->setObjectName(QStringLiteral("contactTextLabel"));
    column->addStretch(1);

    m_guideBox = new QWidget(m_leftColumn);
    m_guideBox->setObjectName(QStringLiteral("guidewdg"));
    m_guideBox->setFixedSize(208, 140);
    m_guideBox->installEventFilter(this);
    auto* guideLayout = new QVBoxLayout(m_guideBox);
    guideLayout->setContentsMargins(0, 0, 0, 0);
    guideLayout->setSpacing(0);
    m_guideView = new TutorialWidget(m_guideBox);
    m_guideView->setObjectName(QStringLiteral("guideView"));
    guideLayout->addWidget(m_guideView);
    // The page is loaded for every language, even when the box is hidden on the next line, so a
    // later language switch only has to show the box.
    m_guideView->load(tutorialpages::surveyPage());
    m_guideBox->setVisible(LanguageMgr::currentLanguage() != QStringLiteral("zh_CN"));
    column->addWidget(m_guideBox);
    column->addSpacing(24);

    // The interface language (its menu lists the translations beside the
    // program).
    m_langtBtn = new QPushButton(m_leftColumn);
    m_langtBtn->setObjectName(QStringLiteral("langtBtn"));
    m_langtBtn->setCursor(Qt::PointingHandCursor);
    m_langtBtn->setFixedWidth(256);
    column->addWidget(m_langtBtn);
    column->addSpacing(8);

    m_scannerCaliBtn = new QPushButton(m_leftColumn);
    m_scannerCaliBtn->setObjectName(QStringLiteral("scannerCaliBtn"));
    m_scannerCaliBtn->setCursor(Qt::PointingHandCursor);
    // The column's width inside its margins; the text is elided to it.
    m_scannerCaliBtn->setFixedWidth(256);
    // Installing an event filter does not hand over ownership, so the watcher gets the button as
    // its parent and is deleted together with it.
    m_scannerCaliBtn->installEventFilter(new ButtonHoverWatcher(
        QStringLiteral(":/res/svg/icon_start_calibration_normal.svg"),
        QStringLiteral(":/res/svg/icon_start_calibration_hover.svg"), m_scannerCaliBtn));
    column->addWidget(m_scannerCaliBtn);
    column->addSpacing(4);

    m_calibrationDateLabel = new QLabel(m_leftColumn);
    m_calibrationDateLabel->setObjectName(QStringLiteral("calibrationDateLabel"));
    m_calibrationDateLabel->setFixedWidth(250);
    m_calibrationDateLabel->setWordWrap(true);
    column->addWidget(m_calibrationDateLabel);
    column->addSpacerItem(new QSpacerItem(40, 15, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Needs the label created just above. retranslate calls it again, so that the date line
    // follows a change of language.
    updateCalibrationDateLabel();
    return m_leftColumn;
}

// Puts the home parts, the learning page and the support page into one vertical layout. A layout
// gives no room to hidden widgets, so pages are switched by showing and hiding them, and whichever
// is visible fills the area.
QWidget* StartPageWidget::buildContent()
{
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("startContent"));
    m_content->setMouseTracking(true);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 24, 0, 0);
    layout->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 20, 0);
    row->setSpacing(20);
    // Both builders parent their widgets to m_content, so it must exist by now. Each sets its
    // member and a height of 220 but leaves the adding to the layout to this method.
    buildDevicePanel();
    buildNewProjectTile();
    row->addWidget(m_devicePanel);
    row->addWidget(m_newProjectTile);
    layout->addLayout(row);
    layout->addSpacing(24);

    buildProjectsPanel();
    layout->addWidget(m_projectsPanel, 1);

    m_learnPage = new TutorialWidget(m_content);
    m_learnPage->setObjectName(QStringLiteral("learnPage"));
    m_learnPage->setMouseTracking(true);
    layout->addWidget(m_learnPage, 1);

    m_supportPage = new TutorialWidget(m_content);
    m_supportPage->setObjectName(QStringLiteral("supportPage"));
    m_supportPage->setMouseTracking(true);
    layout->addWidget(m_supportPage, 1);
    m_learnPage->hide();
    m_supportPage->hide();

    // At build time each folder is checked for the language's page by
    // itself.
    const QString language = LanguageMgr::currentLanguage();
    // Only the bare file name is kept: toLocalFile turns the address into a path and QFileInfo
    // takes its last part. reloadLocalPages renews this member and builds the support page's
    // address from it.
    m_learnFile = QFileInfo(tutorialpages::indexPage(QStringLiteral("startpage"), language).toLocalFile()).fileName();
    m_learnPage->load(tutorialpages::indexPage(QStringLiteral("startpage"), language));
    m_supportPage->load(tutorialpages::indexPage(QStringLiteral("support"), language));
    // Hidden once more after loading, so the page opens on the home parts whatever loading does to
    // the visibility of the two widgets.
    m_learnPage->hide();
    m_supportPage->hide();
    return m_content;
}

// Lays out the text rows at the left and the device picture at the right. Equal stretches above
// and below keep the rows centred in the fixed height, and the two hidden labels take no height
// until they are shown. Most texts stay empty here and are filled by retranslate.
void StartPageWidget::buildDevicePanel()
{
    m_devicePanel = new QWidget(m_content);
    m_devicePanel->setObjectName(QStringLiteral("deviceWidget"));
    // Makes Qt send hover events and repaint the panel when the mouse enters or leaves it.
    m_devicePanel->setAttribute(Qt::WA_Hover);
    m_devicePanel->setAttribute(Qt::WA_StyledBackground);
    m_devicePanel->setFixedHeight(220);
    m_devicePanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_devicePanel->setStyleSheet(kDevicePanelStyle);
    m_devicePanel->installEventFilter(this);

    auto* outer = new QHBoxLayout(m_devicePanel);
    outer->setContentsMargins(24, 0, 20, 0);
    outer->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addStretch(1);

    auto* tipRow = new QHBoxLayout;
    tipRow->setContentsMargins(0, 12, 0, 0);
    tipRow->setSpacing(8);
    m_startConnectTip = new QLabel(m_devicePanel);
    m_startConnectTip->setObjectName(QStringLiteral("startConnectTip"));
    tipRow->addWidget(m_startConnectTip);
    auto* iconRow = new QVBoxLayout;
    iconRow->setContentsMargins(0, 4, 0, 0);
    m_startConnectIcon = new QLabel(m_devicePanel);
    m_startConnectIcon->setObjectName(QStringLiteral("startConnectIcon"));
    m_startConnectIcon->setFixedSize(20, 20);
    iconRow->addWidget(m_startConnectIcon);
    tipRow->addLayout(iconRow);
    tipRow->addStretch(1);
    column->addLayout(tipRow);

    auto* connectRow = new QHBoxLayout;
    connectRow->setContentsMargins(0, 8, 0, 0);
    connectRow->setSpacing(12);
    m_pleaseConnectText = new QLabel(m_devicePanel);
    m_pleaseConnectText->setObjectName(QStringLiteral("pleaseConnectText"));
    // The text comes from pleaseConnectHtml and holds a link. With external links switched on, the
    // label opens the target through the desktop itself and does not emit linkActivated.
    m_pleaseConnectText->setTextFormat(Qt::RichText);
    m_pleaseConnectText->setOpenExternalLinks(true);
    m_pleaseConnectText->setWordWrap(true);
    m_pleaseConnectText->hide();
    connectRow->addWidget(m_pleaseConnectText);
    column->addLayout(connectRow);

    m_waitLabel = new QLabel(m_devicePanel);
    m_waitLabel->setObjectName(QStringLiteral("startWaitLabel"));
    m_waitLabel->setWordWrap(true);
    m_waitLabel->hide();
    column->addWidget(m_waitLabel);

    auto* devRow = new QHBoxLayout;
    devRow->setContentsMargins(0, 8, 0, 0);
    m_startDevText = new QLabel(m_devicePanel);
    m_startDevText->setObjectName(QStringLiteral("startDevText"));
    devRow->addWidget(m_startDevText);
    devRow->addStretch(1);
    column->addLayout(devRow);

    auto* wayRow = new QHBoxLayout;
    wayRow->setContentsMargins(0, 5, 0, 0);
    m_startWayText = new QLabel(m_devicePanel);
    m_startWayText->setObjectName(QStringLiteral("startWayText"));
    wayRow->addWidget(m_startWayText);
    wayRow->addStretch(1);
    column->addLayout(wayRow);

    auto* setRow = new QHBoxLayout;
    setRow->setContentsMargins(0, 8, 0, 0);
    // The caption passed here lasts only until retranslate sets it again from the same source
    // text. Change both places together, or the button changes its wording when the page is built.
    m_startScannerSetBtn = new IconButton(
        QStringLiteral("startScannerSetBtn"), tr("扫描仪设置"), QStringLiteral("#FFFFFF"),
        QStringLiteral("#CCCCCC"), QStringLiteral("#CCCCCC"), QStringLiteral(":/res/svg/icon_start_setting_normal.svg"),
        QStringLiteral(":/res/svg/icon_start_setting_hover.svg"),
        QStringLiteral(":/res/svg/icon_start_setting_click.svg"), m_devicePanel, false);
    m_startScannerSetBtn->setObjectName(QStringLiteral("startScannerSetBtn"));
    m_startScannerSetBtn->setFontSize(14);
    m_startScannerSetBtn->setIconSize(16);
    m_startScannerSetBtn->setCursor(Qt::PointingHandCursor);
    setRow->addWidget(m_startScannerSetBtn);
    setRow->addStretch(1);
    column->addLayout(setRow);
    column->addStretch(1);

    outer->addLayout(column, 1);
    m_startDeviceIcon = new QLabel(m_devicePanel);
    m_startDeviceIcon->setObjectName(QStringLiteral("startDeviceIcon"));
    m_startDeviceIcon->setFixedSize(160, 160);
    m_startDeviceIcon->setStyleSheet(kDeviceIconAtStart);
    outer->addWidget(m_startDeviceIcon, 0, Qt::AlignRight | Qt::AlignVCenter);
}

// Builds the tile beside the device panel: a blurred block of colour in the corner and the large
// button centred above it. The event filter gives the page the events of the tile as a whole, not
// just those of the button.
void StartPageWidget::buildNewProjectTile()
{
    m_newProjectTile = new QWidget(m_content);
    // The name is shared with the device panel, so style rules written for it reach both. The
    // property on the next line tells the tile apart in a selector; a search by object name alone
    // cannot.
    m_newProjectTile->setObjectName(QStringLiteral("deviceWidget"));
    m_newProjectTile->setProperty("newProjectTile", true);
    m_newProjectTile->setAttribute(Qt::WA_Hover);
    m_newProjectTile->setAttribute(Qt::WA_StyledBackground);
    m_newProjectTile->setFixedHeight(220);
    m_newProjectTile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_newProjectTile->setCursor(Qt::PointingHandCursor);
    m_newProjectTile->installEventFilter(this);

    // Placed by fixed geometry outside the tile's layout. It is created before the button and
    // therefore lies under it.
    m_colorBlockIcon = new QLabel(m_newProjectTile);
    m_colorBlockIcon->setObjectName(QStringLiteral("colorBlockIcon"));
    m_colorBlockIcon->setGeometry(0, 0, 140, 140);
    auto* blur = new QGraphicsBlurEffect(m_colorBlockIcon);
    blur->setBlurRadius(30);
    // The label takes ownership of the effect, and a widget holds one effect at a time, so setting
    // another would delete this one.
    m_colorBlockIcon->setGraphicsEffect(blur);
    m_colorBlockIcon->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* layout = new QHBoxLayout(m_newProjectTile);
    // All three states use the same picture, so only the colours passed here can tell them apart.
    m_startNewScan = new IconButton(QStringLiteral("startNewScan"), tr("新建工程"), QStringLiteral("#FFFFFF"),
                                    QStringLiteral("#CCCCCC"), QStringLiteral("#CCCCCC"),
                                    QStringLiteral(":/res/svg/icon_start_add.svg"),
                                    QStringLiteral(":/res/svg/icon_start_add.svg"),
                                    QStringLiteral(":/res/svg/icon_start_add.svg"), m_newProjectTile, true);
    m_startNewScan->setObjectName(QStringLiteral("startNewScan"));
    m_startNewScan->setFontSize(28);
    m_startNewScan->setIconSize(32);
    layout->addWidget(m_startNewScan, 0, Qt::AlignCenter);
}

// Stacks the header, the notice and three alternatives: grid, table and empty tile. All three have
// the same stretch in one layout, and setViewMode and setEmptyState decide which of them is
// visible. Grid and table share one model, so a change made through one also appears in the other.
void StartPageWidget::buildProjectsPanel()
{
    m_projectsPanel = new QWidget(m_content);
    m_projectsPanel->setObjectName(QStringLiteral("startProjectsPanel"));
    m_projectsPanel->setMouseTracking(true);
    auto* layout = new QVBoxLayout(m_projectsPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    m_projectTitleLabel = new QLabel(m_projectsPanel);
    m_projectTitleLabel->setObjectName(QStringLiteral("projectTitleLabel"));
    m_projectCountLabel = new QLabel(m_projectsPanel);
    // Title and count share one object name on purpose of style: a rule for that name formats both
    // labels alike.
    m_projectCountLabel->setObjectName(QStringLiteral("projectTitleLabel"));
    header->addWidget(m_projectTitleLabel);
    header->addSpacing(4);
    header->addWidget(m_projectCountLabel);
    header->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Fixed));
    // The imports land in this list.
    m_phoneImportBtn = new QPushButton(m_projectsPanel);
    m_phoneImportBtn->setObjectName(QStringLiteral("startPhoneImportBtn"));
    m_phoneImportBtn->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_phoneImportBtn);
    header->addSpacing(12);
    m_quendaImportBtn = new QPushButton(m_projectsPanel);
    m_quendaImportBtn->setObjectName(QStringLiteral("startQuendaImportBtn"));
    m_quendaImportBtn->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_quendaImportBtn);
    header->addSpacing(24);
    m_listModeBtn = new QPushButton(m_projectsPanel);
    m_listModeBtn->setObjectName(QStringLiteral("ListModeSwitchBtn"));
    m_listModeBtn->setFixedSize(24, 24);
    m_listModeBtn->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_listModeBtn);
    header->addSpacing(12);
    m_iconModeBtn = new QPushButton(m_projectsPanel);
    m_iconModeBtn->setObjectName(QStringLiteral("IconModeSwitchBtn"));
    m_iconModeBtn->setFixedSize(24, 24);
    m_iconModeBtn->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_iconModeBtn);
    header->addSpacing(24);
    layout->addLayout(header);
    layout->addSpacing(12);
    m_unscannedLabel = new QLabel(m_projectsPanel);
    m_unscannedLabel->setObjectName(QStringLiteral("startUnscannedLabel"));
    // The notice carries links, and opening external links is not switched on here, so a click
    // emits linkActivated. slotUnscannedLinkActivated takes such a link as a position in the list
    // of unscanned projects.
    m_unscannedLabel->setTextFormat(Qt::RichText);
    m_unscannedLabel->setWordWrap(true);
    m_unscannedLabel->hide();
    layout->addWidget(m_unscannedLabel);

    m_iconView = new ProjectInfoIconView(m_projectsPanel);
    m_iconView->setHideMoreBtn(false);
    m_iconView->installEventFilter(this);
    layout->addWidget(m_iconView, 1);

    m_tableView = new ProjectInfoTableView(m_projectsPanel);
    m_tableView->setObjectName(QStringLiteral("ProjectInfoTableView"));
    m_tableView->installEventFilter(this);
    layout->addWidget(m_tableView, 1);

    m_emptyTile = new QWidget(m_projectsPanel);
    m_emptyTile->setObjectName(QStringLiteral("startEmptyTile"));
    m_emptyTile->setMouseTracking(true);
    auto* empty = new QVBoxLayout(m_emptyTile);
    empty->setContentsMargins(0, 30, 0, 0);
    empty->setSpacing(20);
    auto* picture = new QLabel(m_emptyTile);
    picture->setObjectName(QStringLiteral("pictureLabel"));
    picture->setFixedSize(230, 103);
    // The picture is stretched to exactly 230 by 103 without regard to its proportions, so a
    // replacement should have the same ratio.
    picture->setScaledContents(true);
    picture->setPixmap(QPixmap(QStringLiteral(":/res/icon/tip/creatScanProjectTip.png")));
    empty->addWidget(picture, 0, Qt::AlignHCenter);
    m_emptyText = new QLabel(m_emptyTile);
    m_emptyText->setObjectName(QStringLiteral("textLabel"));
    m_emptyText->setMinimumSize(280, 20);
    m_emptyText->setAlignment(Qt::AlignHCenter);
    empty->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    empty->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Fixed, QSizePolicy::Expanding));
    layout->addWidget(m_emptyTile, 1);

    // The model is filled before the views get it, and setupColumns follows setModel because a
    // table header has no columns until a model is attached.
    m_model = new ProjectInfoModel(this);
    m_model->initPrjData();
    m_iconView->setModel(m_model);
    m_tableView->setModel(m_model);
    m_tableView->setupColumns();
    // Has to come before setEmptyState, which restores the view from m_viewMode when there are
    // projects. With an empty list it hides both views again and shows the tile.
    setViewMode(startpage::kGridMode);
    setEmptyState(m_model->rowCount() <= 0);
    updateProjectCount();
}

// Builds the bar without placing it. Its width and position depend on the caption and on the
// page's size, so updateDeleteBar works them out each time the bar is shown.
void StartPageWidget::buildDeleteBar()
{
    // The selection bar of checked projects: a child of the page that floats
    // over the list; hidden while nothing is checked.
    m_deleteBar = new QLabel(this);
    m_deleteBar->setObjectName(QStringLiteral("ProjectDeleteBar"));
    m_deleteBar->setFixedHeight(48);
    m_deleteBarLayout = new QHBoxLayout(m_deleteBar);
    m_deleteBarLayout->setContentsMargins(16, 0, 16, 0);
    m_deleteBarLayout->setSpacing(8);
    m_deleteBarCheckbox = new QCheckBox(m_deleteBar);
    m_deleteBarCheckbox->setObjectName(QStringLiteral("ProjectDelBarCheckbox"));
    // The width of 16 is only a starting value, as updateDeleteBar widens the box to fit its
    // caption.
    m_deleteBarCheckbox->setFixedSize(16, 48);
    // Lets the box show Qt's partial state. A click on such a box steps through the three states
    // by itself, so slotAllPrjCheckboxClicked afterwards writes the state worked out from the
    // rows.
    m_deleteBarCheckbox->setTristate(true);
    m_deleteBarCheckbox->setCursor(Qt::PointingHandCursor);
    auto* split = new QLabel(m_deleteBar);
    split->setObjectName(QStringLiteral("ProjectDelBarSplitLab"));
    split->setFixedSize(1, 20);
    m_deleteBarButton = new QPushButton(m_deleteBar);
    m_deleteBarButton->setObjectName(QStringLiteral("PrjDeleteBtn"));
    m_deleteBarButton->setFixedSize(20, 20);
    m_deleteBarButton->setCursor(Qt::PointingHandCursor);
    m_deleteBarLayout->addWidget(m_deleteBarCheckbox, 0, Qt::AlignVCenter);
    m_deleteBarLayout->addWidget(split, 0, Qt::AlignVCenter);
    m_deleteBarLayout->addWidget(m_deleteBarButton, 0, Qt::AlignVCenter);
    m_deleteBar->hide();
}

void StartPageWidget::buildProjectMenu()
{
    m_projectMenu = new QMenu(this);
    m_projectMenu->setObjectName(QStringLiteral("startProjectItemMenu"));
    // The present flags are kept and extended, because they hold the popup type that makes the
    // menu close on a click outside. Without frame and shadow, the translucent background leaves
    // only what the menu itself paints.
    m_projectMenu->setWindowFlags(m_projectMenu->windowFlags() | Qt::FramelessWindowHint |
                                  Qt::NoDropShadowWindowHint);
    m_projectMenu->setAttribute(Qt::WA_TranslucentBackground);
    m_projectMenu->installEventFilter(this);
    // The order here is a contract with retranslate, which gives captions by position: entry 2 is
    // the rename row in both lists. A new entry needs its caption at the same place there.
    const char* names[] = {"startMenuOpen", "startMenuOpenFolder", "startMenuRename", "startMenuDelete"};
    for (int i = 0; i < 4; ++i) {
        // Separators go between the rows only, three for four rows. They are not put in the two
        // member lists, so list positions still equal entry numbers.
        if (i > 0) {
            m_projectMenu->addSeparator();
        }
        // The row starts without a caption; retranslate supplies it and sets the menu's width to
        // suit.
        auto* row = new QMenuWidget(QString::fromLatin1(names[i]), QString(), QString(), m_projectMenu);
        auto* action = new QWidgetAction(m_projectMenu);
        action->setObjectName(QString::fromLatin1(names[i]));
        // The action takes ownership of the row widget, so the row lives as long as its action.
        action->setDefaultWidget(row);
        m_projectMenu->addAction(action);
        m_projectMenuRows << row;
        m_projectMenuActions << action;
    }
}

// Works in two steps: the path goes into the link, then the finished link goes into the translated
// sentence. Inserted text is not searched again by the same arg call, so a percent sign in the
// path does no harm. Every translation must keep the place marker, or the link is lost.
QString StartPageWidget::pleaseConnectHtml() const
{
    const QString link = QStringLiteral("<a href='file:///%1' style='color: #FF9D5D; text-decoration: underline;'>"
                                        "USB/WiFi</a>")
                             .arg(NaloUtil::connectTutorialPath());
    return tr("请使用 %1  连接扫描仪").arg(link);
}

void StartPageWidget::setCalibrationButtonText()
{
    const QString text = tr("扫描仪校准");
    // 20 pixels of the button are kept free of text, so at the fixed width of 256 the caption may
    // take 236. The lower bound of 0 keeps a very narrow button from giving a negative width. The
    // tool tip always has the full text.
    const int width = qMax(0, m_scannerCaliBtn->width() - 20);
    m_scannerCaliBtn->setText(m_scannerCaliBtn->fontMetrics().elidedText(text, Qt::ElideRight, width));
    m_scannerCaliBtn->setToolTip(text);
}

// Sets the texts for the current language, at the end of buildWindow and again whenever it is
// called later. Besides captions it renews what depends on them or on the language: elided text,
// menu width, delete bar, guide box and local pages.
void StartPageWidget::retranslate()
{
    // For a panel state without a tip panelTip gives null, and the label then keeps the text it
    // had.
    if (const char* tip = startpage::panelTip(m_panelState)) {
        m_startConnectTip->setText(tr(tip));
    }
    m_homeTextLabel->setText(tr("首页"));
    m_learnTextLabel->setText(tr("学习"));
    m_contactTextLabel->setText(tr("联系我们"));
    m_guideBox->setVisible(LanguageMgr::currentLanguage() != QStringLiteral("zh_CN"));
    setCalibrationButtonText();
    m_startNewScan->setText(tr("新建工程"));
    m_pleaseConnectText->setText(pleaseConnectHtml());
    m_waitLabel->setText(tr("预计需要%1秒，请耐心等待").arg(QStringLiteral("30")));
    m_startScannerSetBtn->setText(tr("扫描仪设置"));
    // Both values go in with one arg call, so a model name that happens to contain a place marker
    // is shown as it is. The name is taken from the member as stored; only the words before it are
    // translated.
    m_startDevText->setText(QStringLiteral("%1: %2").arg(tr("设备信息"), m_modelName));
    m_startWayText->setText(QStringLiteral("%1: %2").arg(tr("连接方式"), m_connectionText));
    updateCalibrationDateLabel();
    m_projectTitleLabel->setText(tr("工程"));

    // The order must match the names in buildProjectMenu. The loop below runs over the rows and
    // reads captions by the same position, so this list may not be shorter than that one.
    const QStringList captions = {tr("打开工程"), tr("打开所在文件夹"), tr("重命名"), tr("删除")};
    int widest = 0;
    for (const QString& caption : captions) {
        widest = qMax(widest, fontMetrics().boundingRect(caption).width());
    }
    // The widest caption sets the width, plus 45 pixels for everything else in a row: a widest
    // text of 84 pixels gives a menu of 129.
    m_projectMenu->setFixedWidth(widest + 45);
    for (int i = 0; i < m_projectMenuRows.size(); ++i) {
        m_projectMenuRows.at(i)->setMenuText(captions.at(i));
        // The row widget shows the caption; the action carries it for
        // accessibility tools.
        m_projectMenuActions.at(i)->setText(captions.at(i));
    }
    m_emptyText->setText(tr("这里什么都没有，快去创建扫描工程"));
    m_deleteBarButton->setToolTip(tr("删除"));
    m_deleteBarButton->setAccessibleName(tr("删除"));
    // The bar's caption changes its length with the language, so its width and centred position
    // are worked out anew.
    updateDeleteBar();
    m_langtBtn->setText(tr("语言"));
    m_langtBtn->setToolTip(tr("界面语言"));

    // At build time the content's builder loaded the pages.
    if (m_pagesLoaded) {
        reloadLocalPages();
    }
    // Set after the test above, so the first call leaves the freshly loaded pages alone and each
    // later one reloads them.
    m_pagesLoaded = true;
    m_phoneImportBtn->setText(tr("手机导入"));
    m_quendaImportBtn->setText(tr("QUENDA导入"));
    refreshProjectsHeader();
    m_listModeBtn->setToolTip(tr("为列表"));
    m_iconModeBtn->setToolTip(tr("为宫格"));

    m_usbToast->setText(
        tr("检测到连接的电脑USB 接口传输速率较低, 请使用USB 3.0接口，或去掉Type-c转接头重新尝试"));
    // accelerationText gives the untranslated source text, which is translated here. The services
    // must already be set when buildWindow runs, since this is reached at its end.
    m_services->setStatusSuffixText(tr(startpage::accelerationText(NaloScanConfig::getLineCalculateMode1(0))));
}

void StartPageWidget::reloadLocalPages()
{
    // The learning page: the language's page, or the English one; the
    // support page takes the same file name.
    const bool learnShown = m_learnPage->isVisible();
    // Both visibilities are noted before anything is loaded and put back afterwards, so a language
    // switch leaves the user on the same page.
    const bool supportShown = m_supportPage->isVisible();
    const QUrl learn = tutorialpages::indexPage(QStringLiteral("startpage"), LanguageMgr::currentLanguage());
    // Must be renewed before the support page's address is put together below, which would
    // otherwise still name the previous language's file.
    m_learnFile = QFileInfo(learn.toLocalFile()).fileName();
    m_learnPage->load(learn);
    m_learnPage->setVisible(learnShown);
    m_supportPage->load(QUrl::fromLocalFile(tutorialpages::folderPath(QStringLiteral("support")) +
                                            QLatin1Char('/') + m_learnFile));
    m_supportPage->setVisible(supportShown);
}
