/*
 * Asks for the name and folder of a new project and enables the create button only while
 * prjdialog::checkName finds no problem. A changed name or location runs updateErrorTip, which
 * keeps the finding in m_problem; retranslateUi turns it into text, so a language change can word
 * the same error again. When getVsdkSwitch is on, two more boxes choose scan type and pattern and
 * send each choice through the hooks at once, so cancelling does not take it back. The dialog
 * creates no folder: the caller reads prjName and prjPath.
 */
#include "SavePrjDialog.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "NaloScanConfig.h"
#include "NlComboBox.h"
#include "NlDefaultButton.h"
#include "NlNormalButton.h"
#include "ScanManager.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The default-path box of the last dialog, for the next one of this run.
bool g_defaultPathChecked = false;

constexpr int kEditHeight = 36;
constexpr int kComboWidth = 256;
constexpr int kComboHeight = 30;

// The index is the pattern id, so the null entry has to stay: without it, 3 and 4 would move down
// to the wrong texts.
const char* const kPatternTexts[] = {
    QT_TRANSLATE_NOOP("SavePrjDialog", "全场高速扫描"), // 0
    QT_TRANSLATE_NOOP("SavePrjDialog", "交叉线扫描"),   // 1
    nullptr,                                             // 2 is never offered
    QT_TRANSLATE_NOOP("SavePrjDialog", "平行多线扫描"), // 3
    QT_TRANSLATE_NOOP("SavePrjDialog", "转台自动扫描"), // 4
};

// Gives an empty text for an id without an entry, such as 2 or 7; the range is tested before the
// table is read.
QString patternText(int id)
{
    if (id < 0 || id > 4 || kPatternTexts[id] == nullptr) {
        return QString();
    }
    return QCoreApplication::translate("SavePrjDialog", kPatternTexts[id]);
}

// Only type 2 has its own text; every other value reads as marker scanning.
QString modeText(int scanType)
{
    return scanType == 2 ? QCoreApplication::translate("SavePrjDialog", "特征扫描")
                         : QCoreApplication::translate("SavePrjDialog", "标记点扫描");
}

} // namespace

// Takes the two scan type functions from the caller and builds the other hooks on the
// application's managers. Those are looked up at each call rather than captured, so a manager that
// is absent now may appear later; while it is absent, the setters do nothing and the pattern list
// stays empty.
SavePrjDialog::ScanHooks SavePrjDialog::ScanHooks::fromAppContext(std::function<int()> scanType,
                                                                 std::function<void(int)> setScanType)
{
    ScanHooks hooks;
    hooks.scanType = std::move(scanType);
    hooks.setScanType = std::move(setScanType);
    hooks.availablePatterns = [] {
        QVector<int> ids;
        if (CameraManager* camera = appctx::cameraManager()) {
            camera->loadAllScanParamMaps(ids);
        }
        return ids;
    };
    hooks.setScanPattern = [](int pattern) {
        if (CameraManager* camera = appctx::cameraManager()) {
            camera->setScanMode(pattern, false);
        }
    };
    hooks.setScanPatternParam = [](const QString& value) {
        if (ScanManager* scan = appctx::scanManager()) {
            scan->setScanParam(QStringLiteral("scan_pattern"), value, 0x40000, 0);
        }
    };
    return hooks;
}

SavePrjDialog::SavePrjDialog(const QString& name, QWidget* parent, ScanHooks hooks)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
    , m_hooks(std::move(hooks))
{
    setSizeGripEnabled(false);
    setFixedWidth(440);
    setStyleSheet(styleSheetFragment());

    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("setDefalutSaveLabel"));
    m_locationLabel = new QLabel(this);
    m_locationLabel->setObjectName(QStringLiteral("setDefalutSaveLabel"));
    for (QLabel* label : {m_nameLabel, m_locationLabel}) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFixedHeight(kEditHeight);
    }
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("inputErrorTipLabel"));
    m_errorLabel->hide();

    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("setSaveLineEidt"));
    // Also applies to the proposed name set below: anything beyond 32 characters is cut off.
    m_nameEdit->setMaxLength(32);
    m_nameEdit->setFixedHeight(kEditHeight);
    // The red border in styleSheetFragment depends on this property, which updateErrorTip later
    // switches.
    m_nameEdit->setProperty("inputerror", false);
    m_nameEdit->setText(name);

    m_locationEdit = new QLineEdit(this);
    m_locationEdit->setObjectName(QStringLiteral("rightBtnLineEidt"));
    m_locationEdit->setReadOnly(true);
    m_locationEdit->setFixedHeight(kEditHeight);
    m_locationEdit->setText(prjdialog::defaultLocation());

    // Connected after the first setText on purpose: updateErrorTip uses the buttons and the check
    // box, which do not exist yet at this point.
    connect(m_nameEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        qDebug() << text;
        updateErrorTip();
    });

    // The button is a child of the line edit and lies over its right end. Its 24 pixel icon and
    // the 8 pixel gap take 32 pixels, and the 35 pixel right padding in the style sheet keeps the
    // path from running beneath it.
    m_folderButton = new QPushButton(m_locationEdit);
    m_folderButton->setCursor(Qt::PointingHandCursor);
    m_folderButton->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    const QString folderIcon = QStringLiteral(":/res/svg/icon_new_folder.svg");
    // Falls back to the platform's folder icon when the resource is not there, so the button never
    // ends up blank.
    m_folderButton->setIcon(QFile::exists(folderIcon) ? QIcon(folderIcon) : style()->standardIcon(QStyle::SP_DirIcon));
    m_folderButton->setIconSize(QSize(24, 24));
    auto* folderLayout = new QHBoxLayout(m_locationEdit);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(0);
    folderLayout->addStretch();
    folderLayout->addWidget(m_folderButton);
    folderLayout->addSpacing(8);
    connect(m_folderButton, &QPushButton::clicked, this, &SavePrjDialog::chooseFolder);

    m_defaultPathBox = new QCheckBox(this);
    m_defaultPathBox->setChecked(g_defaultPathChecked);
    // The state is remembered at each change, so it carries over to the next dialog even when this
    // one is cancelled. The save path itself is written only in onCreate.
    connect(m_defaultPathBox, &QCheckBox::stateChanged, this,
            [this] { g_defaultPathChecked = m_defaultPathBox->isChecked(); });

    m_cancelButton = new NlNormalButton(this);
    m_createButton = new NlDefaultButton(this);
    m_createButton->setAutoDefault(true);
    // Lets Enter in the name field press create, since keyPressEvent goes to QDialog.
    m_createButton->setDefault(true);
    connect(m_createButton, &QPushButton::clicked, this, &SavePrjDialog::onCreate);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    grid->addWidget(m_nameLabel, 0, 0);
    grid->addWidget(m_nameEdit, 0, 1);
    grid->addWidget(m_errorLabel, 1, 1);
    grid->addWidget(m_locationLabel, 2, 0);
    grid->addWidget(m_locationEdit, 2, 1);

    // Both boxes are created together or not at all, so later code tests only m_scanModeCombo
    // before using either.
    if (NaloScanConfig::getVsdkSwitch()) {
        m_scanModeCombo = new nl::NlComboBox(this);
        m_scanModeCombo->setFixedSize(kComboWidth, kComboHeight);
        // The slot turns the row back into a type with prjdialog::scanTypeOfModeIndex, so the
        // order of the rows here has to agree with that function.
        for (int type : {1, 2}) {
            m_scanModeCombo->addItemWithMark(modeText(type), type);
        }
        m_scanModeCombo->setCurrentIndex(0);
        connect(m_scanModeCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(slotScanModeComboBoxChanged(int)));
        m_scanPatternCombo = new nl::NlComboBox(this);
        m_scanPatternCombo->setFixedSize(kComboWidth, kComboHeight);
        fillPatterns({0, 1, 3, 4});
        // Row 1 is pattern 1 in this list, but row 2 is pattern 3, so a row must not be taken for
        // an id. Selecting before connecting keeps the hooks from being called just by opening the
        // dialog.
        m_scanPatternCombo->setCurrentIndex(1);
        connect(m_scanPatternCombo, SIGNAL(currentIndexChanged(int)), this,
                SLOT(slotScanPatternComboBoxChanged(int)));
    }

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_createButton);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(24, 24, 24, 24);
    content->setSpacing(0);
    content->addLayout(grid);
    content->addSpacing(16);
    content->addWidget(m_defaultPathBox);
    if (m_scanModeCombo != nullptr) {
        content->addSpacing(12);
        content->addWidget(m_scanModeCombo);
        content->addSpacing(8);
        content->addWidget(m_scanPatternCombo);
    }
    content->addSpacing(20);
    content->addLayout(buttons);
    setContentLayout(content);

    setTabOrder(m_nameEdit, m_locationEdit);
    setTabOrder(m_locationEdit, m_folderButton);
    setTabOrder(m_folderButton, m_defaultPathBox);
    setTabOrder(m_defaultPathBox, m_cancelButton);
    setTabOrder(m_cancelButton, m_createButton);
    m_nameEdit->setFocus();
    m_nameEdit->selectAll();

    retranslateUi();
    // The proposed name is checked like a typed one: create never starts
    // enabled for a folder that exists.
    updateErrorTip();
}

SavePrjDialog::~SavePrjDialog() = default;

QString SavePrjDialog::styleSheetFragment()
{
    return QStringLiteral(
        "QLabel#setDefalutSaveLabel{color:#FFFFFF;font-size:14px;background-color:#474747;}"
        "QLineEdit#setSaveLineEidt,QLineEdit#rightBtnLineEidt{border:1px solid #999999;border-radius:4px;"
        "background-color:#3A3A3A;color:#FFFFFF;font-size:14px;padding-left:10px;}"
        "QLineEdit#rightBtnLineEidt{padding-right:35px;}"
        "QLineEdit#setSaveLineEidt:focus,QLineEdit#rightBtnLineEidt:focus{border:1px solid #FFFFFF;}"
        "QLineEdit#setSaveLineEidt[inputerror=\"true\"]{border:1px solid red;}"
        "QLabel#inputErrorTipLabel{color:#E64545;font-size:12px;background:transparent;}");
}

// Spaces around the name are dropped, so " part " gives "part"; prjPath builds on the same trimmed
// name.
QString SavePrjDialog::prjName() const
{
    return m_nameEdit->text().trimmed();
}

QString SavePrjDialog::prjPath() const
{
    return prjdialog::projectPath(m_locationEdit->text(), prjName());
}

bool SavePrjDialog::defaultPathChecked()
{
    return g_defaultPathChecked;
}

void SavePrjDialog::updateErrorTip()
{
    // Stored before retranslateUi runs below, because that method picks the error text from
    // m_problem.
    m_problem = prjdialog::checkName(m_nameEdit->text(), m_locationEdit->text());
    switch (m_problem) {
    case prjdialog::NameProblem::Empty:
        qDebug() << "new prj name is empty.";
        break;
    case prjdialog::NameProblem::BadCharacter:
        qDebug() << "new prj name contains special characters.";
        break;
    case prjdialog::NameProblem::FolderExists:
        qDebug() << "new prj name floder exists.";
        break;
    case prjdialog::NameProblem::None:
        break;
    }
    const bool error = m_problem != prjdialog::NameProblem::None;
    retranslateUi();
    m_nameEdit->setProperty("inputerror", error);
    m_errorLabel->setVisible(error);
    // Disabling the button also blocks Enter, because QDialog clicks a default button only while
    // it is enabled.
    m_createButton->setEnabled(!error);
    // Qt does not apply property selectors again when a property changes; without this pair the
    // border would keep its former colour.
    m_nameEdit->style()->unpolish(m_nameEdit);
    m_nameEdit->style()->polish(m_nameEdit);
}

void SavePrjDialog::setLocation(const QString& folder)
{
    // A cancelled folder chooser returns an empty string, and the former location then stays.
    if (folder.isEmpty()) {
        return;
    }
    m_locationEdit->setText(QDir::toNativeSeparators(folder));
    // The name has not changed, but the new location may already hold a folder of that name, or
    // the old clash may be gone. The name field's signal does not fire here, so the check is
    // called directly.
    updateErrorTip();
}

void SavePrjDialog::chooseFolder()
{
    setLocation(QFileDialog::getExistingDirectory(this, QString(), m_locationEdit->text(), QFileDialog::ShowDirsOnly));
}

void SavePrjDialog::onCreate()
{
    // Only creating a project changes the configured save path; cancelling leaves it alone,
    // whatever the box shows.
    if (m_defaultPathBox->isChecked()) {
        NaloScanConfig::setSavePath(m_locationEdit->text());
    }
    accept();
}

void SavePrjDialog::fillPatterns(const QList<int>& ids)
{
    // Replaces all rows and stores each pattern id as its row's data, which is what the slots and
    // retranslateUi read back. The caller has to select a row afterwards.
    m_scanPatternCombo->clear();
    for (int id : ids) {
        m_scanPatternCombo->addItemWithMark(patternText(id), id);
    }
}

void SavePrjDialog::slotScanModeComboBoxChanged(int index)
{
    // Changing the type makes the pattern list out of date, so this slot sets the type, fetches
    // the available patterns, refills the box and selects its first row.
    const int scanType = prjdialog::scanTypeOfModeIndex(index);
    if (m_hooks.setScanType) {
        m_hooks.setScanType(scanType);
    }
    // Clearing and refilling would emit index changes and send passing patterns to the scanner.
    // With the signals blocked, the box's own slot and the pattern slot are called by hand below,
    // once each.
    const QSignalBlocker blocker(m_scanPatternCombo);
    const QVector<int> available = m_hooks.availablePatterns ? m_hooks.availablePatterns() : QVector<int>();
    // Read back after it was set, so the offered patterns follow the type in force; without a hook
    // the requested type is used.
    const int currentType = m_hooks.scanType ? m_hooks.scanType() : scanType;
    // With no patterns available, for instance without a camera manager, the box is left empty.
    fillPatterns(available.isEmpty() ? QList<int>() : prjdialog::offeredPatterns(currentType, available));
    m_scanPatternCombo->setCurrentIndex(0);
    m_scanPatternCombo->slotCurrentIndexChanged(0);
    slotScanPatternComboBoxChanged(0);
    if (m_hooks.setScanPatternParam) {
        m_hooks.setScanPatternParam(QStringLiteral("0"));
    }
}

void SavePrjDialog::slotScanPatternComboBoxChanged(int index)
{
    bool ok = false;
    int pattern = m_scanPatternCombo->itemDataAt(index).toInt(&ok);
    // Row data that is not a number counts as pattern 0.
    if (!ok) {
        pattern = 0;
    }
    if (m_hooks.setScanPattern) {
        m_hooks.setScanPattern(pattern);
    }
    // The same id goes out twice in different forms: as a number to setScanPattern and as text to
    // the scan parameter, so pattern 3 is sent as 3 and "3".
    if (m_hooks.setScanPatternParam) {
        m_hooks.setScanPatternParam(QString::number(pattern));
    }
}

void SavePrjDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape cancels and Enter creates, unlike the frameless base.
    QDialog::keyPressEvent(event);
}

void SavePrjDialog::changeEvent(QEvent* event)
{
    // Only the texts are renewed; the typed name, the location and the current error stay as they
    // are.
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
    }
    NlDialog::changeEvent(event);
}

void SavePrjDialog::retranslateUi()
{
    setTitle(tr("新建项目"));
    m_nameLabel->setText(tr("文件名:"));
    m_locationLabel->setText(tr("位置:"));
    m_defaultPathBox->setText(tr("设置默认保存路径"));
    m_cancelButton->setText(tr("取消"));
    m_createButton->setText(tr("新建1"));
    // The message comes from the stored problem and not from a new check, so this can run at any
    // time. With no problem the label is hidden and its text does not matter.
    switch (m_problem) {
    case prjdialog::NameProblem::Empty:
        m_errorLabel->setText(tr("文件名不能为空"));
        break;
    case prjdialog::NameProblem::BadCharacter:
        m_errorLabel->setText(tr("文件名包含特殊字符，请重新输入"));
        break;
    case prjdialog::NameProblem::None:
    case prjdialog::NameProblem::FolderExists:
        m_errorLabel->setText(tr("“文件名”已存在，请重新输入"));
        break;
    }
    if (m_scanModeCombo != nullptr) {
        // Texts are replaced in place, worked out from the stored ids. Refilling the boxes instead
        // would lose the selected rows and could trigger the slots that talk to the scanner.
        for (int i = 0; i < m_scanModeCombo->count(); ++i) {
            m_scanModeCombo->setItemText(i, modeText(m_scanModeCombo->itemData(i).toInt()));
        }
        for (int i = 0; i < m_scanPatternCombo->count(); ++i) {
            m_scanPatternCombo->setItemText(i, patternText(m_scanPatternCombo->itemData(i).toInt()));
        }
    }
}
