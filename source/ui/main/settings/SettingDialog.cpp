/*
 * Builds a frameless three-page settings window over NaloScanConfig and carries its choices back
 * there. The constructor loads the style sheet, builds pages and tabs, and then wires the signals.
 * Language and project folder are stored as soon as they are picked, so the cancel button and the
 * title bar's close put back the values from opening; the remaining controls are read in slotSave.
 * When the acceleration choice calls for it, saving also asks for confirmation, closes the window,
 * runs the injected save step and schedules a restart. Texts are set in retranslateUi, which runs
 * again when the language changes.
 */
#include "SettingDialog.h"

#include "AppRestart.h"
#include "CommonDialog.h"
#include "LanguageMgr.h"
#include "NaloScanConfig.h"
#include "NlComboBox.h"
#include "NlDefaultButton.h"
#include "NlNormalButton.h"
#include "NlTipButton.h"
#include "SwitchButton.h"
#include "WidgetTitleBar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

// Q_INIT_RESOURCE declares an external function and must be used outside any namespace, which is
// why this helper sits above the unnamed one.
static void initSettingsResources()
{
    Q_INIT_RESOURCE(settings);
}

namespace {

const char kStem[] = "NaloScan";
constexpr int kRestartDelayMs = 500;

QString languageFolder()
{
    return QCoreApplication::applicationDirPath() + QDir::separator() + QStringLiteral("lang");
}

QString defaultSavePath()
{
    return QDir::toNativeSeparators(QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0)
                                    + QStringLiteral("/Projects"));
}

// Must stay equal to the default in screenshot::configuredFolder; otherwise the dialog would show
// another folder than the one used while none is stored.
QString defaultScreenshotPath()
{
    return QDir::toNativeSeparators(QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0));
}

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("editPageSplitLine"));
    return line;
}

nl::NlTipButton* helpButton(QWidget* parent)
{
    auto* button = new nl::NlTipButton(QString(), QString(), QString(), parent, 350, 2);
    button->setFixedSize(14, 14);
    button->setObjectName(QStringLiteral("precisionHelpButton"));
    return button;
}

// The trailing stretch takes the spare width and keeps the help button right beside its widget.
// The row has no parent yet: the caller must add it to a layout, which then owns it.
QHBoxLayout* withHelp(QWidget* widget, QWidget* help)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(widget);
    row->addWidget(help);
    row->addStretch();
    return row;
}

QHBoxLayout* rowOf(QWidget* widget, int top)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, top, 0, 0);
    row->setSpacing(0);
    row->addWidget(widget);
    return row;
}

QVBoxLayout* pageLayout(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(0);
    layout->addSpacing(32);
    return layout;
}

QString styleSheetFragment()
{
    // Registration has to come before the open, or the resource path may not be found. A sheet
    // that cannot be read gives an empty string, and the dialog then gets no styling of its own.
    initSettingsResources();
    QFile file(QStringLiteral(":/naloscan5/res/skin/settings.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The hooks through which the dialog asks the user and the system. chooseFolder returns an empty
// string on cancel, which both folder slots test for. chooseFolder and showError must be set, as
// they are called without a test; confirmRestart and gpuList may be left out.
SettingDialog::Prompts SettingDialog::defaultPrompts()
{
    Prompts p;
    p.chooseFolder = [](QWidget* parent, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, QString(), start, QFileDialog::ShowDirsOnly);
    };
    p.confirmRestart = [] {
        CommonDialog dialog(0, 3, tr("提示"), tr("改变计算加速模式，需要重启软件才能生效"), QString(), tr("立即重启"),
                            QString(), nullptr);
        // The buttons close the dialog without a result code: the click tells.
        dialog.exec();
        return dialog.clickResult == 1;
    };
    p.showError = [](const QString& title, const QString& text) {
        CommonDialog dialog(0, 1, title, text, QString(), tr("确定"), QString(), nullptr);
        dialog.exec();
    };
    p.gpuList = [] { return NaloScanGlobal::getSupportedGpuList(); };
    return p;
}

SettingDialog::SettingDialog(QWidget* parent, Prompts prompts)
    : QDialog(parent)
    , m_prompts(std::move(prompts))
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setStyleSheet(styleSheetFragment());
    // The widgets must exist before they are connected. Building first also means that selecting
    // the stored language in fillLanguages does not run slotLangComboBoxChanged.
    initUi();
    initConnections();
}

SettingDialog::~SettingDialog() = default;

void SettingDialog::setSaveBeforeRestart(std::function<settingrules::SaveAnswer()> step)
{
    m_saveBeforeRestart = std::move(step);
}

void SettingDialog::setPerformanceCheck(std::function<bool(QWidget*)> check)
{
    m_performanceCheck = std::move(check);
}

void SettingDialog::initUi()
{
    setFixedSize(685, 600);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    auto* navigation = new QWidget(this);
    navigation->setObjectName(QStringLiteral("background474747"));
    navigation->setFixedWidth(185);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("background3d3d3d"));
    content->setFixedWidth(500);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);

    // The order here is the page index: retranslateUi names the tabs in the same order, and
    // slotSetCurrentPage uses one index for both lists. A new page therefore needs a matching
    // PageCount and tab text.
    m_pages << initCommonWidget() << initSavePathWidget() << initBenchmarkWidget();
    updateBenchmarkTexts();
    for (QWidget* page : qAsConst(m_pages)) {
        page->setParent(content);
        page->setObjectName(QStringLiteral("background3d3d3d"));
        contentLayout->addWidget(page);
        page->setVisible(page == m_pages.first());
    }
    contentLayout->addSpacerItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));
    contentLayout->addSpacing(20);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(24, 0, 28, 0);
    buttons->setSpacing(22);
    buttons->addStretch();
    m_cancelBtn = new NlNormalButton(tr("取消"), content);
    m_saveBtn = new NlDefaultButton(tr("保存"), content);
    buttons->addWidget(m_cancelBtn);
    buttons->addWidget(m_saveBtn);
    contentLayout->addLayout(buttons);
    contentLayout->addSpacing(20);

    auto* navLayout = new QVBoxLayout(navigation);
    navLayout->setContentsMargins(0, 0, 0, 0);
    navLayout->setSpacing(0);
    navLayout->addSpacing(50);
    for (int i = 0; i < settingrules::PageCount; ++i) {
        auto* tab = new SwitchButton(navigation);
        tab->setObjectName(QStringLiteral("settingSwitch"));
        navLayout->addWidget(tab);
        m_tabs << tab;
    }
    m_tabs.first()->setChoose(true);
    navLayout->addSpacerItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));

    m_titleBar = new WidgetTitleBar(this);
    m_titleBar->setObjectName(QStringLiteral("settingTitleBar"));
    m_titleBar->setFixedHeight(40);
    if (m_titleBar->layout()) {
        m_titleBar->layout()->setContentsMargins(24, 16, 24, 0);
    }
    m_titleBar->setMaxBtnHidden(true);
    m_titleBar->setHideBtnHidden(true);
    m_titleBar->setFixedBtnHidden(true);

    grid->addWidget(navigation, 0, 0);
    grid->addWidget(content, 0, 1);
    // The bar spans both columns in the same row as the panels and is aligned to the top, so it
    // overlaps them. The 50 pixels of space above the tabs keep them clear of its 40.
    grid->addWidget(m_titleBar, 0, 0, 1, -1, Qt::AlignTop);
    // Comes last because it sets text on the pages, the tabs and the title bar, and would meet
    // unset pointers any earlier.
    retranslateUi();
}

QWidget* SettingDialog::initCommonWidget()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = pageLayout(page);

    m_langLabel = new QLabel(page);
    m_langLabel->setObjectName(QStringLiteral("selangLabel"));
    layout->addWidget(m_langLabel);
    layout->addSpacing(8);
    m_langCombo = new nl::NlComboBox(page);
    m_langCombo->setObjectName(QStringLiteral("background4d4d4d"));
    m_langCombo->setFixedHeight(34);
    layout->addLayout(rowOf(m_langCombo, 5));
    layout->addSpacing(12);
    fillLanguages();

    m_mKeyLabel = new QLabel(page);
    m_mKeyLabel->setObjectName(QStringLiteral("selangLabel"));
    m_mKeyTip = helpButton(page);
    layout->addLayout(withHelp(m_mKeyLabel, m_mKeyTip));
    layout->addSpacing(8);
    m_mKeyCombo = new nl::NlComboBox(page);
    m_mKeyCombo->setObjectName(QStringLiteral("background4d4d4d"));
    m_mKeyCombo->setFixedHeight(34);
    // Two empty entries reserve the indexes, since retranslateUi renames items 0 and 1 but adds
    // none. They must exist before the index is set.
    m_mKeyCombo->addItemWithMark(QString());
    m_mKeyCombo->addItemWithMark(QString());
    // The stored number is the item index. Clamping keeps a value out of range selectable: 5
    // becomes 1 and -3 becomes 0.
    m_mKeyCombo->setCurrentIndex(qBound(0, NaloScanConfig::getMButtonKey(0), 1));
    layout->addLayout(rowOf(m_mKeyCombo, 5));
    layout->addSpacing(20);
    layout->addWidget(separator(page));
    layout->addSpacing(20);

    m_nameFirstCheck = new QCheckBox(page);
    m_nameFirstCheck->setObjectName(QStringLiteral("#background3d3d3d"));
    m_nameFirstCheck->setChecked(NaloScanConfig::getChoosePrjSavePath());
    m_nameFirstTip = helpButton(page);
    layout->addLayout(withHelp(m_nameFirstCheck, m_nameFirstTip));
    layout->addSpacing(20);
    layout->addWidget(separator(page));
    layout->addSpacing(20);

    m_accLabel = new QLabel(page);
    m_accLabel->setObjectName(QStringLiteral("selangLabel"));
    m_accTip = helpButton(page);
    layout->addLayout(withHelp(m_accLabel, m_accTip));
    layout->addSpacing(8);
    m_cpuRadio = new QRadioButton(page);
    m_gpuRadio = new QRadioButton(page);
    m_cpuRadio->setObjectName(QStringLiteral("accelerationModeRadioBtn"));
    m_gpuRadio->setObjectName(QStringLiteral("accelerationModeRadioBtn"));
    m_accGroup = new QButtonGroup(page);
    m_accGroup->setExclusive(true);
    m_accGroup->addButton(m_cpuRadio);
    m_accGroup->addButton(m_gpuRadio);
    layout->addWidget(m_cpuRadio);
    layout->addSpacing(12);
    layout->addWidget(m_gpuRadio);
    m_gpuContainer = new QWidget(page);
    m_gpuContainer->setObjectName(QStringLiteral("background3d3d3d"));
    m_gpuCombo = new nl::NlComboBox(m_gpuContainer);
    m_gpuCombo->setObjectName(QStringLiteral("background4d4d4d"));
    m_gpuCombo->setFixedHeight(34);
    auto* gpuRow = rowOf(m_gpuCombo, 10);
    m_gpuContainer->setLayout(gpuRow);
    m_gpuContainer->hide();
    layout->addWidget(m_gpuContainer);
    layout->addSpacing(24);
    // Must follow the GPU combo and its container: checking the GPU radio runs onGpuToggled at
    // once, which fills the one and shows the other.
    initAcceleration();

    auto* hw = new QWidget(page);
    hw->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* hwRow = new QHBoxLayout(hw);
    hwRow->setContentsMargins(2, 0, 8, 0);
    hwRow->setSpacing(10);
    m_hwCheck = new QCheckBox(hw);
    m_hwCheck->setObjectName(QStringLiteral("hardwareAccCheckbox"));
    m_hwCheck->setChecked(NaloScanConfig::getHardWareAcc(true));
    hwRow->addWidget(m_hwCheck);
    layout->addWidget(hw);
    layout->addSpacing(8);
    m_hwExplain = new QLabel(page);
    m_hwExplain->setObjectName(QStringLiteral("#background3d3d3d"));
    m_hwExplain->setFixedHeight(60);
    m_hwExplain->setWordWrap(true);
    layout->addWidget(m_hwExplain);
    layout->addSpacerItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));
    return page;
}

// Item text is the language's name, item data its code, and later look-ups go by the code. QMap
// iterates by key, so the list is sorted by code, not by name.
void SettingDialog::fillLanguages()
{
    QMap<QString, QString> languages = LanguageMgr::availableLanguages(languageFolder(), QString::fromLatin1(kStem));
    // The texts are written in this language, so it needs no file to be
    // offered.
    const QString source = LanguageMgr::sourceLanguage();
    if (!languages.contains(source)) {
        languages.insert(source, QLocale(source).nativeLanguageName());
    }
    for (auto it = languages.constBegin(); it != languages.constEnd(); ++it) {
        qDebug() << "language" << it.key() << it.value();
        m_langCombo->addItemWithMark(it.value(), it.key());
    }
    // Kept for slotRestoreAndClose. If the stored value has no entry, findData gives -1 and the
    // combo shows no selection; slotSave then leaves the language alone.
    m_originalLanguage = NaloScanConfig::getLanguage(QStringLiteral("Auto"));
    m_langCombo->setCurrentIndex(m_langCombo->findData(m_originalLanguage, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void SettingDialog::initAcceleration()
{
    // Connected ahead of the setChecked calls so that a stored GPU mode fills the card list while
    // the dialog is being built. With CPU stored, the GPU radio does not change and the slot does
    // not run.
    connect(m_gpuRadio, &QRadioButton::toggled, this, &SettingDialog::onGpuToggled);
    m_gpus = m_prompts.gpuList ? m_prompts.gpuList() : QList<GpuInfo>();
    // A stored mode other than 0 selects GPU, but only when the list has a card; with an empty
    // list CPU is selected whatever is stored.
    if (!m_gpus.isEmpty()) {
        (NaloScanConfig::getLineCalculateMode1(0) != 0 ? m_gpuRadio : m_cpuRadio)->setChecked(true);
    } else {
        m_cpuRadio->setChecked(true);
        m_gpuRadio->setEnabled(false);
    }
}

QString SettingDialog::gpuRadioText() const
{
    if (!m_gpus.isEmpty()) {
        return tr("GPU加速");
    }
    return tr("GPU加速") + QStringLiteral(" (") + tr("未找到符合要求的显卡") + QStringLiteral(")");
}

void SettingDialog::onGpuToggled(bool checked)
{
    if (checked) {
        // Refilled from scratch, as otherwise each switch back to GPU would list the cards again.
        m_gpuCombo->clear();
        m_gpuContainer->show();
        if (!m_gpus.isEmpty()) {
            QStringList names;
            for (const GpuInfo& gpu : qAsConst(m_gpus)) {
                names << gpu.name;
                m_gpuCombo->addItemWithMark(gpu.name);
            }
            // The entry is chosen from the card names and the stored name, and its name is stored
            // right away. value() turns an index outside the list into an empty string rather than
            // failing.
            const int index = settingrules::gpuIndex(names, NaloScanConfig::getCurSelectionGPUName(QString()));
            m_gpuCombo->setCurrentIndex(index);
            NaloScanConfig::setCurSelectionGPUName(names.value(index));
        }
    } else {
        m_gpuContainer->hide();
    }
    // Also set by the toggle that initAcceleration causes for a stored GPU mode, so it does not
    // prove a click by the user. slotSave passes it to needsRestart together with the stored and
    // chosen values.
    m_accelerationTouched = true;
}

QWidget* SettingDialog::initSavePathWidget()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = pageLayout(page);
    m_originalSavePath = NaloScanConfig::getSavePath(defaultSavePath());

    // edit and button are references to the member pointers, so each call creates the widgets and
    // also assigns the members that retranslateUi and the slots use later.
    auto folderRow = [page](QLineEdit*& edit, NlNormalButton*& button, const QString& text) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        edit = new QLineEdit(text, page);
        edit->setObjectName(QStringLiteral("setSaveLineEidt"));
        edit->setFixedHeight(36);
        edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        edit->setCursorPosition(0);
        button = new NlNormalButton(page);
        row->addWidget(edit, 1);
        row->addWidget(button);
        return row;
    };

    m_saveLabel = new QLabel(page);
    m_saveLabel->setObjectName(QStringLiteral("background3d3d3d"));
    layout->addWidget(m_saveLabel);
    layout->addSpacing(8);
    layout->addLayout(folderRow(m_saveEdit, m_saveChangeBtn, m_originalSavePath));
    layout->addSpacing(20);
    m_shotLabel = new QLabel(page);
    m_shotLabel->setObjectName(QStringLiteral("background3d3d3d"));
    layout->addWidget(m_shotLabel);
    layout->addSpacing(8);
    layout->addLayout(folderRow(m_shotEdit, m_shotChangeBtn, NaloScanConfig::getScreenshotPath(defaultScreenshotPath())));
    layout->addSpacerItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));
    return page;
}

QWidget* SettingDialog::initBenchmarkWidget()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = pageLayout(page);
    m_requirementsLabel = new QLabel(page);
    m_requirementsLabel->setObjectName(QStringLiteral("hardwareRequied"));
    m_requirementsLabel->setEnabled(false);
    m_requirementsLabel->setWordWrap(true);
    m_requirementsLabel->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_requirementsLabel);
    m_benchmarkBtn = new NlNormalButton(page);
    m_benchmarkBtn->setObjectName(QStringLiteral("benchmarkCheck"));
    layout->addWidget(m_benchmarkBtn, 0, Qt::AlignLeft);
    layout->addSpacing(5);
    m_resultLabel = new QLabel(page);
    m_resultLabel->setObjectName(QStringLiteral("background3d3d3d"));
    m_resultLabel->setWordWrap(true);
    layout->addWidget(m_resultLabel);
    layout->addSpacerItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));
    return page;
}

// Reads the stored result each time, so it serves while building, on a language change and after a
// test. A grade outside 1 to 4 leaves the label as it is, which is empty in a new dialog.
void SettingDialog::updateBenchmarkTexts()
{
    switch (settingrules::benchmarkGrade(NaloScanConfig::getEnvironmentCheckResult())) {
    case 1:
        m_resultLabel->setText(tr("优秀：您的电脑可以流畅使用Nalo Scan"));
        break;
    case 2:
        m_resultLabel->setText(tr("良好：您的电脑可以正常使用Nalo Scan"));
        break;
    case 3:
        m_resultLabel->setText(tr("中等：您的电脑性能中等，使用中可能会卡顿"));
        break;
    case 4:
        m_resultLabel->setText(tr("不满足要求：请根据我们推荐的电脑配置再使用软件"));
        break;
    default:
        break;
    }
    // The first arg call takes nine strings and replaces %1 to %9 in one pass. It leaves %10,
    // which the second call fills as the lowest marker left. The 130% in the style is no marker,
    // as no digit follows the sign.
    m_requirementsLabel->setText(
        QStringLiteral("<p style='line-height:130%;'><span>%1</span><br><span><font color='#8c8c8c'>%2</font></span>"
                       "<br><span>%3</span>&nbsp;&nbsp;<span>%4</span><br><span><font color='#8c8c8c'>%5</font>"
                       "</span><br><span>%6</span>&nbsp;&nbsp;<span>%7</span><br><span>%8</span><br><br><span>%9"
                       "</span><br><span><font color='#8c8c8c'>%10</font></span></p>")
            .arg(tr("最低电脑配置："), tr("MacOS"), tr("处理器：M1 Pro/Max/Ultra"), tr("内存：≥16GB"), tr("Windows"),
                 tr("处理器：Intel i7 10700 或 AMD Ryzen7 5800"), tr("内存：≥32GB"),
                 tr("显卡（可选）：NVIDIA GeForce RTX3050(8G)"), tr("检测电脑性能"))
            .arg(tr("为确保检测结果的准确性，建议在检测时避免同时进行扫描，并关闭其他应用程序")));
    m_benchmarkBtn->setText(tr("开始电脑性能检测"));
}

// Runs at the end of initUi and again from changeEvent. A widget with visible text needs its line
// here, or it keeps the old language after a switch.
void SettingDialog::retranslateUi()
{
    const QStringList tabs{tr(" 通用"), tr("保存路径"), tr("电脑性能检测")};
    for (int i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->setText(tabs.value(i));
    }
    m_titleBar->setTitle(tr("配置"));
    m_cancelBtn->setText(tr("取消"));
    m_saveBtn->setText(tr("保存"));
    m_langLabel->setText(tr("语言设置"));
    m_mKeyLabel->setText(tr("扫描仪M键设置"));
    m_mKeyTip->setTipContent(tr("扫描仪M键设置"),
                             tr("放大/缩小主视图区：连接扫描仪后，点击 M 键 调整主视图区大小。断开连接后，按 Shift + M "
                                "恢复默认视图。\n调整曝光/补光亮度：连接扫描仪后，点击 M 键 切换 “+ -” 键 "
                                "控制深度相机曝光或补光灯亮度。"),
                             QString(), 350);
    // The item positions are the values slotSave stores, so the two texts must not change places.
    m_mKeyCombo->setItemText(0, tr("放大/缩小主视图"));
    m_mKeyCombo->setItemText(1, tr("切换深度相机曝光/激光器亮度"));
    m_nameFirstCheck->setText(tr("优先更改工程名"));
    m_nameFirstTip->setTipContent(tr("优先更改工程名"), tr("创建新工程时，优先对工程命名，再进入扫描"), QString(), 350);
    m_accLabel->setText(tr("计算加速模式"));
    m_accTip->setTipContent(tr("计算加速模式"), tr("计算加速模式说明"), QString(), 350);
    m_cpuRadio->setText(tr("CPU加速"));
    m_gpuRadio->setText(gpuRadioText());
    m_hwCheck->setText(tr("启用硬件加速渲染模式"));
    m_hwExplain->setText(tr("默认启用硬件加速渲染模式，少部分电脑不支持该功能需手动关闭，手动关闭后仅使用CPU渲染（通常速度较慢"
                            "，对性能要求较高的场景下可能无法提供流畅的体验），如果渲染正常，建议启用硬件加速渲染模式"));
    m_saveLabel->setText(tr("默认保存路径"));
    m_shotLabel->setText(tr("截图默认保存路径"));
    m_saveChangeBtn->setText(tr("修改"));
    m_shotChangeBtn->setText(tr("修改"));
    updateBenchmarkTexts();
}

void SettingDialog::initConnections()
{
    connect(m_cancelBtn, &QPushButton::clicked, this, &SettingDialog::slotRestoreAndClose);
    connect(m_saveBtn, &QPushButton::clicked, this, &SettingDialog::slotSave);
    connect(m_saveChangeBtn, &QPushButton::clicked, this, &SettingDialog::slotSavaAlterBtnClicked);
    connect(m_shotChangeBtn, &QPushButton::clicked, this, &SettingDialog::slotScreenshotBrowseClicked);
    connect(m_langCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingDialog::slotLangComboBoxChanged);
    connect(m_benchmarkBtn, &QPushButton::clicked, this, &SettingDialog::slotBenchmarkBtnClicked);
    for (int i = 0; i < m_tabs.size(); ++i) {
        // The index is captured by value, since the loop variable is gone by the time a tab is
        // clicked.
        connect(m_tabs[i], &QPushButton::clicked, this, [this, i] { slotSetCurrentPage(i); });
    }
    connect(m_titleBar, &WidgetTitleBar::sigClose, this, &SettingDialog::slotRestoreAndClose);
}

// Shows one page and marks its tab in the same pass, so the two cannot differ. m_tabs must have at
// least as many entries as m_pages.
void SettingDialog::slotSetCurrentPage(int page)
{
    m_currentPage = settingrules::pageFor(page);
    for (int i = 0; i < m_pages.size(); ++i) {
        m_pages[i]->setVisible(i == m_currentPage);
        m_tabs[i]->setChoose(i == m_currentPage);
    }
}

void SettingDialog::switchLanguage(const QString& code)
{
    LanguageMgr::switchLanguage(code, QString::fromLatin1(kStem), languageFolder());
}

// Applies the pick at once, so the open dialog itself changes language: the switch brings a
// LanguageChange event, and changeEvent calls retranslateUi.
void SettingDialog::slotLangComboBoxChanged(int index)
{
    m_langCombo->setCurrentIndex(index);
    const QString code = m_langCombo->itemData(index).toString();
    // Index -1 has no data and gives an empty code, which must not be stored as a language.
    if (code.isEmpty()) {
        return;
    }
    NaloScanConfig::setLanguage(code);
    switchLanguage(code);
}

// Unlike the screenshot folder, an accepted project folder is stored before the save button is
// pressed. After a cancel, or for a folder that refuses writes, the field goes back to the stored
// path, which also drops text typed by hand.
void SettingDialog::slotSavaAlterBtnClicked()
{
    const QString chosen = m_prompts.chooseFolder(this, m_saveEdit->text());
    if (chosen.isEmpty()) {
        m_saveEdit->setText(NaloScanConfig::getSavePath(defaultSavePath()));
        return;
    }
    if (settingrules::folderAcceptsWrites(chosen)) {
        NaloScanConfig::setSavePath(chosen);
        m_saveEdit->setText(chosen);
        return;
    }
    m_prompts.showError(tr("错误提示"), tr("保存路径没有访问权限，请更换保存路径后保存 "));
    m_saveEdit->setText(NaloScanConfig::getSavePath(defaultSavePath()));
}

// Changes only the field; slotSave stores it, so cancelling the dialog has nothing to undo here.
void SettingDialog::slotScreenshotBrowseClicked()
{
    const QString chosen = m_prompts.chooseFolder(this, m_shotEdit->text());
    if (!chosen.isEmpty()) {
        m_shotEdit->setText(chosen);
    }
}

void SettingDialog::slotSave()
{
    const int chosenMode = m_cpuRadio->isChecked() ? 0 : 1;
    const QString chosenGpu = m_gpuCombo->currentText();
    // Worked out before anything is stored: the setters below overwrite the old mode and card name
    // that the choice is compared with.
    const bool restart = settingrules::needsRestart(m_accelerationTouched, NaloScanConfig::getLineCalculateMode1(0),
                                                    chosenMode, NaloScanConfig::getCurSelectionGPUName(QString()),
                                                    chosenGpu);
    // Declining, or having no confirmRestart, leaves before the first setter, so this click stores
    // nothing and the dialog stays open.
    if (restart && !(m_prompts.confirmRestart && m_prompts.confirmRestart())) {
        return;
    }
    if (!m_saveEdit->text().isEmpty()) {
        NaloScanConfig::setSavePath(m_saveEdit->text());
    }
    if (m_langCombo->currentIndex() >= 0) {
        const QString code = m_langCombo->currentData().toString();
        // slotLangComboBoxChanged normally has stored this code already; the test then avoids
        // translating the windows a second time.
        if (code != NaloScanConfig::getLanguage(QStringLiteral("Auto"))) {
            NaloScanConfig::setLanguage(code);
            switchLanguage(code);
        }
    }
    NaloScanConfig::setMButtonKey(m_mKeyCombo->currentIndex());
    // In CPU mode the stored card name is left alone, so onGpuToggled can still look it up later.
    if (chosenMode == 0) {
        NaloScanConfig::setLineCalculateMode1(0);
    } else {
        NaloScanConfig::setLineCalculateMode1(1);
        NaloScanConfig::setCurSelectionGPUName(chosenGpu);
    }
    NaloScanConfig::setHardWareAcc(m_hwCheck->checkState() != Qt::Unchecked);
    if (!m_shotEdit->text().isEmpty()) {
        NaloScanConfig::setScreenshotPath(m_shotEdit->text());
    }
    NaloScanConfig::setChoosePrjSavePath(m_nameFirstCheck->isChecked());
    // Closes the dialog with the settings stored, but the code after it still runs. The save step
    // therefore runs once this window is closed, and calling off the restart later does not take
    // the settings back.
    accept();

    if (!restart) {
        return;
    }
    // Without a save step the answer counts as NothingToSave.
    const settingrules::SaveAnswer answer =
        m_saveBeforeRestart ? m_saveBeforeRestart() : settingrules::SaveAnswer::NothingToSave;
    if (!settingrules::restartProceeds(answer)) {
        qInfo() << "Restart cancelled: the project was not saved";
        emit sigRestartCancelled();
        return;
    }
    emit sigRestartScheduled();
    // No context object is given, so the timer still fires if the dialog is destroyed within the
    // 500 ms; the lambda must therefore not capture this.
    QTimer::singleShot(kRestartDelayMs, [] { apprestart::restartApplication(); });
}

void SettingDialog::slotRestoreAndClose()
{
    // slotSavaAlterBtnClicked may have stored another folder since opening; if it did not, this
    // writes the same value again.
    NaloScanConfig::setSavePath(m_originalSavePath);
    // A language change is stored at once, so the stored one tells whether
    // there is one to undo; switching retranslates every window.
    if (NaloScanConfig::getLanguage(QStringLiteral("Auto")) != m_originalLanguage) {
        NaloScanConfig::setLanguage(m_originalLanguage);
        switchLanguage(m_originalLanguage);
    }
    reject();
}

void SettingDialog::slotBenchmarkBtnClicked()
{
    // The test runs over the settings, which stay open with what has been
    // chosen so far; its result shows on the performance page once it ends.
    emit sigPerformanceCheck();
    // A missing check or a false result leaves the flag as it was. The texts are refreshed in
    // either case, because they come from the stored result.
    if (m_performanceCheck && m_performanceCheck(this)) {
        NaloScanConfig::setEnvironmentCheckFlag(true);
    }
    updateBenchmarkTexts();
}

void SettingDialog::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // Passing this as the widget lets the style apply the style sheet rules meant for the dialog
    // itself.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QDialog::paintEvent(event);
}

// The window has no frame, so a mask with a 4-pixel radius rounds its corners. It is rebuilt from
// the new size at each resize, because an old mask would clip a larger window.
void SettingDialog::resizeEvent(QResizeEvent* event)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    QDialog::resizeEvent(event);
}

void SettingDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
    }
    QDialog::changeEvent(event);
}
