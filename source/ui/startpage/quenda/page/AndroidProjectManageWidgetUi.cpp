// The companion import page's widgets: the device panel, the tab area with
// the projects page, and the texts that follow the language.
#include "AndroidProjectManageWidget.h"
#include "DeviceProgressBar.h"
#include "QUENDACommonProcessDialog.h"
#include "QUENDAProjectInfoIconView.h"
#include "QuendaFilePage.h"
#include "QuendaFilePages.h"
#include "QuendaImportRules.h"
#include "QuendaMediaRules.h"
#include "QuendaProjectInfoModel.h"
#include "WidgetTitleBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initPageResources()
{
    // Registers the resources compiled in from the quendapage resource file by hand. Qt needs this
    // call when a resource file ends up in a static library, where the linker can drop its
    // automatic registration.
    Q_INIT_RESOURCE(quendapage);
}

namespace {

// The page's own look: a dark window with a darker device panel; the tabs
// and file pages bring theirs.
const char* const kPageSheet =
    "#androidProjectManageWidget { background-color: #1F1F1F; }"
    "#DeviceInfoWidget { background-color: #2A2A2A; }"
    "#DeviceInfoWidget QLabel { color: #FFFFFF; font-size: 14px; }"
    "#MediaFileTitle { color: #FFFFFF; font-size: 20px; font-weight: bold; }"
    "#noPrjTipLabel, #LoadingTipLabel { color: #8C8C8C; font-size: 14px; }"
    "QCheckBox#selectAllCheckBox { color: #FFFFFF; font-size: 14px; }"
    "QPushButton#ImportBtn { background-color: #3A8EFF; color: #FFFFFF; border: none; border-radius: 4px;"
    " font-size: 16px; }"
    "QPushButton#ImportBtn:disabled { background-color: #3A3A3A; color: #7A7A7A; }";

// Builds a 25 by 25 animated label for a loading view. The animation starts here, so whoever shows
// the view later has no movie to start.
QLabel* loadingIcon(QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setObjectName(QStringLiteral("LoadingIconLabel"));
    // The movie is a child of the label because QLabel::setMovie takes no ownership; this way both
    // are destroyed together.
    auto* movie = new QMovie(QStringLiteral(":/res/gif/save_loading.gif"), QByteArray(), icon);
    movie->setScaledSize(QSize(25, 25));
    icon->setMovie(movie);
    movie->start();
    return icon;
}

// A function and not a constant, so that each call looks the text up in the language of the
// moment; buildDevicePanel and retranslateUi both use it. The class name before tr keeps the text
// in the page's own translation context.
QString storageTip()
{
    return AndroidProjectManageWidget::tr(
        "文件传输（MTP模式）查看的设备存储容量为用于存储媒体和个人数据部分分区的容量，不包括设备上系统或保留分区");
}

} // namespace

// Builds the whole window once. m_filePages must exist before the call, since its tab row and page
// stack are taken over here and it is used without a check.
void AndroidProjectManageWidget::buildUi()
{
    initPageResources();
    // The object names set in this file are the selectors of kPageSheet and must change together
    // with it, or the widget loses its style without an error.
    setObjectName(QStringLiteral("androidProjectManageWidget"));
    // The parts add up to this size: a title bar of 32 and a tab area of 688 make 720 in height; a
    // margin of 16, a spacer of 264 and a tab area of 1000 make 1280 in width.
    setFixedSize(1280, 720);
    setWindowModality(Qt::ApplicationModal);
    // Frameless, so the system draws no title bar or close button; m_titleBar stands in for them.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setStyleSheet(QString::fromLatin1(kPageSheet));

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);

    m_titleBar = new WidgetTitleBar(this, true);
    m_titleBar->setFixedHeight(32);
    m_titleBar->setHideBtnHidden(true);
    m_titleBar->setMaxBtnHidden(true);
    m_titleBar->setFixedBtnHidden(true);
    // The reset runs after close() has returned, whatever close() answered. With this as the
    // context object the connection ends when the page is destroyed.
    connect(m_titleBar, &WidgetTitleBar::sigClose, this, [this] {
        close();
        resetImportState();
    });
    m_mainLayout->addWidget(m_titleBar);

    m_bodyLayout = new QHBoxLayout();
    m_bodyLayout->setContentsMargins(16, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    // Keeps the room for the device panel, which lies outside the layouts. With the margin of 16
    // the tab area starts at x = 280, clear of the panel's right edge at 264.
    m_bodyLayout->addItem(new QSpacerItem(264, 656, QSizePolicy::Fixed, QSizePolicy::Fixed));
    m_mainLayout->addLayout(m_bodyLayout);

    buildDevicePanel();

    m_tabAreaWidget = new QWidget(this);
    m_tabAreaWidget->setFixedSize(1000, 688);
    auto* tabArea = new QVBoxLayout(m_tabAreaWidget);
    tabArea->setContentsMargins(16, 0, 0, 0);
    tabArea->setSpacing(0);
    tabArea->addSpacing(16);
    m_titleLabel = new QLabel(tr("QUENDA工程"), m_tabAreaWidget);
    m_titleLabel->setObjectName(QStringLiteral("MediaFileTitle"));
    tabArea->addWidget(m_titleLabel);
    tabArea->addSpacing(12);

    // The tab row comes from the file pages; the projects' select-all box
    // joins it at its right end.
    QWidget* tabBar = m_filePages->tabBar();
    // From here on the tab row is a Qt child of the tab area and is destroyed with it; the same
    // goes for the page stack below.
    tabBar->setParent(m_tabAreaWidget);
    m_selectAllPrjCheckBox = new QCheckBox(tr("全选"), tabBar);
    m_selectAllPrjCheckBox->setObjectName(QStringLiteral("selectAllCheckBox"));
    m_selectAllPrjCheckBox->setFixedHeight(40);
    // The box is already a child of the tab bar. If the bar had another kind of layout, the box
    // would stay in it without being placed by a layout.
    if (auto* row = qobject_cast<QHBoxLayout*>(tabBar->layout())) {
        row->setContentsMargins(0, 0, 24, 0);
        row->addWidget(m_selectAllPrjCheckBox);
    }
    tabArea->addWidget(tabBar);
    tabArea->addSpacing(20);
    QStackedWidget* stack = m_filePages->pageStack();
    stack->setParent(m_tabAreaWidget);
    // The stretch gives the stack all the height that the title, the tab row and the spacings
    // leave.
    tabArea->addWidget(stack, 1);
    m_bodyLayout->addWidget(m_tabAreaWidget);

    // In no layout: placeImportButton sets its size and position. It starts disabled because no
    // project is there to import yet.
    m_importPrjBtn = new QPushButton(tr("导入工程"), this);
    m_importPrjBtn->setObjectName(QStringLiteral("ImportBtn"));
    m_importPrjBtn->setEnabled(false);
    // buildProjectPage returns a page without a parent, so it has to be handed on at once. The
    // file pages get it with its select-all box and import button before switchTab selects the
    // projects tab.
    m_projectPage = buildProjectPage();
    m_filePages->setProjectPage(m_projectPage, m_selectAllPrjCheckBox, m_importPrjBtn);
    placeImportButton();
    m_filePages->placeActionButtons();
    m_filePages->switchTab(quendamedia::ProjectsTab);
    // Siblings created later stack above earlier ones, so the panel is raised once everything else
    // exists.
    m_deviceInfoWidget->raise();
}

// Builds the panel with initial texts and values only; the labels and bars are kept in members so
// that they can be updated later.
void AndroidProjectManageWidget::buildDevicePanel()
{
    // Outside every layout: the panel covers the page's left edge, the
    // title bar's left end included.
    m_deviceInfoWidget = new QWidget(this);
    m_deviceInfoWidget->setObjectName(QStringLiteral("DeviceInfoWidget"));
    m_deviceInfoWidget->setAttribute(Qt::WA_StyledBackground);
    m_deviceInfoWidget->setFixedSize(264, 720);
    m_deviceInfoWidget->move(0, 0);
    auto* panel = new QVBoxLayout(m_deviceInfoWidget);
    // The top margin of 40 starts the content below the 32 high title bar. From the left margin of
    // 16, bars 232 wide end at 248 and leave 16 free on the right.
    panel->setContentsMargins(16, 40, 0, 0);
    panel->setSpacing(0);

    m_deviceNameLabel = new QLabel(QStringLiteral("QUENDA"), m_deviceInfoWidget);
    m_deviceNameLabel->setObjectName(QStringLiteral("DeviceName"));
    // A hidden widget takes no room in the layout, so the model row moves up into its place.
    m_deviceNameLabel->hide();
    panel->addWidget(m_deviceNameLabel);

    // Makes a row of caption and value and stores both labels in the members passed by reference.
    // It names the row and the value only; the caller names the caption afterwards, when the
    // member is set.
    auto captionRow = [&](const char* name, QLabel*& caption, const QString& captionText, QLabel*& value,
                          const char* valueName, const QString& initial) {
        auto* row = new QWidget(m_deviceInfoWidget);
        row->setObjectName(QString::fromLatin1(name));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(5);
        caption = new QLabel(captionText, row);
        value = new QLabel(initial, row);
        value->setObjectName(QString::fromLatin1(valueName));
        layout->addWidget(caption);
        layout->addWidget(value);
        layout->addStretch(1);
        return row;
    };
    panel->addSpacing(24);
    panel->addWidget(captionRow("DeviceModelWidget", m_deviceModelLabel, tr("QUENDA设备型号") + ":", m_deviceModelText,
                                "DeviceModelText", QStringLiteral("Quenda Model 01")));
    m_deviceModelLabel->setObjectName(QStringLiteral("DeviceModel"));
    panel->addSpacing(16);
    panel->addWidget(captionRow("ProjectSizeWidget", m_projectSizeLabel, tr("工程数量") + ":", m_projectSize,
                                "ProjectSize", QStringLiteral("0")));
    m_projectSizeLabel->setObjectName(QStringLiteral("ProjectSizeLabel"));

    panel->addSpacing(40);
    m_storageBar = new DeviceProgressBar(0, tr("存储"), m_deviceInfoWidget);
    m_storageBar->setFixedSize(232, 100);
    m_storageBar->setTipText(tr("存储"), storageTip());
    m_storageBar->setValueText(QStringLiteral("162/256G"));
    // The bands follow on each other without gap or overlap, 0 to 90 and 91 to 100, with the
    // warning colour at the full end.
    m_storageBar->addColorBand(0, 90, QStringLiteral("#FF1DCC73"));
    m_storageBar->addColorBand(91, 100, QStringLiteral("#FFFF9D5D"));
    m_storageBar->setValue(50);
    panel->addWidget(m_storageBar);

    panel->addSpacing(34);
    m_batteryBar = new DeviceProgressBar(1, tr("当前电量"), m_deviceInfoWidget);
    m_batteryBar->setFixedWidth(232);
    m_batteryBar->setValueText(QStringLiteral("34%"));
    // The other way round from storage: here the warning colours are at the low end.
    m_batteryBar->addColorBand(0, 10, QStringLiteral("#FFE64545"));
    m_batteryBar->addColorBand(11, 20, QStringLiteral("#FFFF9D5D"));
    m_batteryBar->addColorBand(21, 100, QStringLiteral("#FF1DCC73"));
    m_batteryBar->setValue(50);
    panel->addWidget(m_batteryBar);

    // Takes up the spare height, which pushes the picture to the bottom of the panel.
    panel->addStretch(1);
    auto* pictureRow = new QHBoxLayout();
    pictureRow->setContentsMargins(10, 0, 0, 0);
    pictureRow->setSpacing(0);
    m_devicePicture = new QLabel(m_deviceInfoWidget);
    m_devicePicture->setObjectName(QStringLiteral("DevicePicture"));
    // Stretched to exactly 212 by 130 whatever the picture's own proportions.
    m_devicePicture->setPixmap(QPixmap(QStringLiteral(":/res/images/device/device_quenda.svg"))
                                   .scaled(212, 130, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    pictureRow->addWidget(m_devicePicture);
    panel->addLayout(pictureRow);
    panel->addSpacing(20);
}

// Puts the project list, the empty notice and the loading notice into one layout. Hidden widgets
// take no room there, so showing one and hiding the other two switches the view.
QWidget* AndroidProjectManageWidget::buildProjectPage()
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_projectView = new QUENDAProjectInfoIconView(page);
    m_projectView->setHideMoreBtn(true);
    m_projectView->setHideDeleteBtn(true);
    // Owned by this widget, since a Qt item view does not take ownership of the model it is given.
    m_projectModel = new QuendaProjectInfoModel(this);
    m_projectView->setModel(m_projectModel);
    layout->addWidget(m_projectView);

    m_noProjectWidget = new QWidget(page);
    m_noProjectWidget->setObjectName(QStringLiteral("noPrjWidget"));
    auto* empty = new QVBoxLayout(m_noProjectWidget);
    empty->setContentsMargins(0, 80, 0, 0);
    empty->setSpacing(0);
    auto* picture = new QLabel(m_noProjectWidget);
    picture->setFixedSize(332, 220);
    picture->setScaledContents(true);
    picture->setPixmap(QPixmap(QStringLiteral(":/res/icon/tip/ing_project_empty.svg")));
    m_noProjectTipLabel = new QLabel(tr("当前无工程数据"), m_noProjectWidget);
    m_noProjectTipLabel->setObjectName(QStringLiteral("noPrjTipLabel"));
    m_noProjectTipLabel->setFixedHeight(22);
    m_projectReloadTipLabel = new QLabel(m_noProjectWidget);
    m_projectReloadTipLabel->setObjectName(QStringLiteral("reloadTipLabel"));
    m_projectReloadTipLabel->setFixedHeight(24);
    // Set explicitly so that Qt does not have to guess whether the retry text is markup.
    m_projectReloadTipLabel->setTextFormat(Qt::RichText);
    for (QLabel* label : {picture, m_noProjectTipLabel, m_projectReloadTipLabel}) {
        empty->addWidget(label, 0, Qt::AlignHCenter);
    }
    empty->addStretch(1);
    layout->addWidget(m_noProjectWidget);

    m_projectLoadingWidget = new QWidget(page);
    auto* loading = new QVBoxLayout(m_projectLoadingWidget);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(0);
    // This stretch and the equal one at the end centre the text and the icon vertically.
    loading->addStretch(1);
    m_projectLoadingTipLabel = new QLabel(tr("正在加载文件..."), m_projectLoadingWidget);
    m_projectLoadingTipLabel->setObjectName(QStringLiteral("LoadingTipLabel"));
    loading->addWidget(m_projectLoadingTipLabel, 0, Qt::AlignHCenter);
    loading->addSpacing(10);
    loading->addWidget(loadingIcon(m_projectLoadingWidget), 0, Qt::AlignHCenter);
    loading->addStretch(1);
    layout->addWidget(m_projectLoadingWidget);

    // No device read yet: the empty view.
    m_projectView->hide();
    // m_noProjectWidget is the one view left unhidden.
    m_projectLoadingWidget->hide();
    m_projectReloadTipLabel->hide();
    return page;
}

// The width follows the button's text, so this has to run again after each change of that text. It
// also needs the page's final size, which buildUi fixes first.
void AndroidProjectManageWidget::placeImportButton()
{
    const int width =
        quendamedia::actionButtonWidth(QFontMetrics(m_importPrjBtn->font()).horizontalAdvance(m_importPrjBtn->text()));
    m_importPrjBtn->setFixedSize(width, 50);
    m_importPrjBtn->move(quendamedia::actionButtonPos(size(), width));
    m_importPrjBtn->raise();
}

// Sets the same source texts as the build methods, so the two must be edited together. Values read
// from a device, such as the model and the project count, are left alone.
void AndroidProjectManageWidget::retranslateUi()
{
    m_deviceModelLabel->setText(tr("QUENDA设备型号") + ":");
    m_projectSizeLabel->setText(tr("工程数量") + ":");
    m_titleLabel->setText(tr("QUENDA工程"));
    m_importPrjBtn->setText(tr("导入工程"));
    m_noProjectTipLabel->setText(tr("当前无工程数据"));
    m_storageBar->setTitle(tr("存储"));
    m_batteryBar->setTitle(tr("当前电量"));
    m_storageBar->setTipText(tr("存储"), storageTip());
    m_projectLoadingTipLabel->setText(tr("正在加载文件..."));
    m_selectAllPrjCheckBox->setText(tr("全选"));
    // isVisibleTo asks only whether the label is hidden within the notice, so the text is also
    // renewed while another tab or view is in front. A hidden label is left as it is.
    if (m_projectReloadTipLabel->isVisibleTo(m_noProjectWidget)) {
        m_projectReloadTipLabel->setText(quendaimport::retryLinkText());
    }
    // The tabs, the file pages and their buttons follow through the file
    // pages' own handling of the language change.
    placeImportButton();
}

// retranslateUi uses the widgets without checks, so a language change must not arrive before
// buildUi has run.
void AndroidProjectManageWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
    }
    QWidget::changeEvent(event);
}
