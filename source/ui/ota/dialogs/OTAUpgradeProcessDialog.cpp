/*
 * Builds all pages of the upgrade dialog once, hides them, and then shows one at a time as the
 * upgrade moves on. The public calls, the manager's signals and the close buttons become events
 * for apply, which asks otadialogs::upgradeView what to change and carries that out: stage, texts,
 * page, title, close button, closing. Progress percentages skip this path and go straight to their
 * bars. The opener must choose a first page before exec, because the constructor leaves them all
 * hidden. A static flag lets only one dialog run at a time.
 */
#include "OTAUpgradeProcessDialog.h"

#include "CopyContactButton.h"
#include "FirmwareUpgradeProcessBar.h"
#include "LogRecord.h"
#include "NlDefaultButton.h"
#include "OTAManager.h"
#include "OtaDialogStyle.h"
#include "UpgradeManagerQueries.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Shared by all instances: exec claims it, and the destructor of the dialog that claimed it gives
// it back.
std::atomic<bool> OTAUpgradeProcessDialog::s_showing{false};

namespace {
using otadialogs::UpgradePage;

// Indexed by the numeric value of UpgradePage, so the order here must follow the enum. The names
// become the pages' object names and are what currentPage returns.
const char* const kUpgradePageNames[otadialogs::kUpgradePageCount] = {
    "otaDownloadPage",    "otaPreparingPage",    "otaTransferPage",    "otaExitingPage", "otaContinuePage",
    "otaInterruptedPage", "otaDownloadFailPage", "otaUpgradeFailPage", "otaSuccessPage", "otaExitFailPage"};

// Page::None has no entry in the arrays indexed with this, so apply and currentPage test for it
// before they index.
int pageIndex(UpgradePage page)
{
    return static_cast<int>(page);
}

// The height is fixed but the width is only a minimum, so a longer translated text can widen the
// button.
QPushButton* confirmButton(const QString& text, QWidget* parent)
{
    auto* button = new NlDefaultButton(parent);
    button->setText(text);
    button->setObjectName(QStringLiteral("dialogRightBtn"));
    button->setFixedHeight(32);
    button->setMinimumWidth(88);
    return button;
}

QHBoxLayout* plainRow(int spacing = -1)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    // The default of -1 skips the call and leaves the spacing to the widget style; 0 is a real
    // value that puts the items edge to edge.
    if (spacing >= 0) {
        row->setSpacing(spacing);
    }
    return row;
}

QHBoxLayout* confirmRow(QPushButton* button)
{
    QHBoxLayout* row = plainRow();
    row->addStretch();
    row->addWidget(button);
    return row;
}

// Wrapping lets a long translation grow downwards within the fixed page width instead of being cut
// off.
QLabel* wrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// No picture is set here; the object name is what a style sheet rule can select the icon by.
QLabel* iconLabel(const char* name, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setObjectName(QLatin1String(name));
    icon->setFixedSize(24, 24);
    return icon;
}

QVBoxLayout* pageColumn(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// "error: <number>"; the caption is not translated.
QHBoxLayout* errorRow(QWidget* page, QLabel*& number)
{
    QHBoxLayout* row = plainRow();
    row->addWidget(new QLabel(QStringLiteral("error: "), page));
    number = new QLabel(page);
    row->addWidget(number);
    row->addStretch();
    return row;
}
} // namespace

// Connects the signals first, then builds the ten pages and hides them. Nothing is visible inside
// the dialog until apply chooses a page.
OTAUpgradeProcessDialog::OTAUpgradeProcessDialog(QWidget* parent)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    setStyleSheet(otadialogs::styleSheet());
    auto* content = new QVBoxLayout();
    content->setContentsMargins(24, 32, 24, 32);
    setContentLayout(content);

    // Some of these come from the manager's worker threads: the automatic
    // connections queue them to this thread.
    OTAManager* manager = OTAManager::instance().get();
    // Qt drops these connections when the dialog is destroyed, so a later signal does not reach a
    // deleted object.
    connect(manager, &OTAManager::sigStartUpgrade, this, &OTAUpgradeProcessDialog::slotStartUpgrade);
    connect(manager, &OTAManager::sigDownloadProgress, this, &OTAUpgradeProcessDialog::slotDownloadProgress);
    connect(manager, &OTAManager::sigDownloadComplete, this, &OTAUpgradeProcessDialog::slotDownloadComplete);
    connect(manager, &OTAManager::sigDownloadFail, this, &OTAUpgradeProcessDialog::slotDownloadFail);
    connect(manager, &OTAManager::sigEnterRecoveryBegin, this, &OTAUpgradeProcessDialog::slotEnterRecoveryBegin);
    connect(manager, &OTAManager::sigEnterRecoverySuccess, this,
            &OTAUpgradeProcessDialog::slotEnterRecoverySuccess);
    connect(manager, &OTAManager::sigEnterRecoveryFail, this, &OTAUpgradeProcessDialog::slotEnterRecoveryFail);
    connect(manager, &OTAManager::sigExitRecoveryResult, this, &OTAUpgradeProcessDialog::slotExitRecoveryResult);
    connect(manager, &OTAManager::sigUpgradeProgress, this, &OTAUpgradeProcessDialog::slotUpgradeProgress);
    connect(manager, &OTAManager::sigUpgradeResult, this, &OTAUpgradeProcessDialog::slotUpgradeResult);
    connect(manager, &OTAManager::sigEnterUpgradeFail, this, &OTAUpgradeProcessDialog::slotEnterUpgradeFail);

    // The bar is created without a parent; workingPage hands it to its page and returns the same
    // pointer, which is kept here for the progress slots.
    m_downloadBar = workingPage(Page::Download, new FirmwareUpgradeProcessBar(),
                                tr("正在下载更新包，请保持网络连接，此过程预计需要1~5分钟，请等待..."));
    m_preparingBar = workingPage(
        Page::Preparing, new FirmwareUpgradeProcessBar(),
        tr("更新包已完成下载正在准备更新，请将扫描仪保持连接，此过程预计需要1~5分钟，请等待..."));
    m_transferBar = workingPage(Page::Transfer, new FirmwareUpgradeProcessBar(),
                                tr("请将扫描仪保持连接，此过程预计需要1～5分钟，请等待..."));
    m_downloadBar->setBounds(0, 100);
    m_transferBar->setBounds(0, 100);
    m_transferBar->setValue(0);
    // This stage has no percentage to show, so the bar runs its moving segment, and its label
    // stays empty because setValue is not called on it.
    m_preparingBar->setLoopMode(true);
    m_preparingBar->setFixedWidth(388);
    buildExitingPage();
    // The cast picks the startDownload overload without an argument, which takes the link from the
    // manager when the button is clicked.
    buildMessagePage(Page::Continue, tr("三维扫描仪当前处于升级模式中，请继续升级"), tr("继续升级"),
                     static_cast<void (OTAUpgradeProcessDialog::*)()>(&OTAUpgradeProcessDialog::startDownload));
    buildMessagePage(Page::Interrupted, tr("三维扫描仪固件升级过程被中断，需退出当前升级重新获取固件版本"),
                     tr("退出1"), &OTAUpgradeProcessDialog::leaveUpgrade);
    buildDownloadFailPage();
    buildUpgradeFailPage();
    buildSuccessPage();
    buildExitFailPage();
    // Needs a widget in each slot of m_pages: a page added to the enum without a builder call
    // above would leave a null pointer that is dereferenced here.
    for (QWidget* page : m_pages) {
        content->addWidget(page);
        page->hide();
    }
    content->addStretch();

    // The 392 pixel pages plus the 24 pixel margins on both sides make 440.
    setFixedWidth(440);
    setTitle(tr("三维扫描仪固件更新"));
    setSizeConstraint(QLayout::SetFixedSize);
    setResizable(false);
}

// A dialog whose exec was refused never set m_countsAsShowing, so destroying it leaves the flag of
// the running dialog alone.
OTAUpgradeProcessDialog::~OTAUpgradeProcessDialog()
{
    if (m_countsAsShowing) {
        s_showing.store(false);
    }
}

int OTAUpgradeProcessDialog::exec()
{
    bool expected = false;
    // Tests and claims the flag in one atomic step, so two callers cannot both find it free. It
    // stays claimed after exec returns, until the destructor runs, so a second exec on the same
    // object also returns 0.
    if (!s_showing.compare_exchange_strong(expected, true)) {
        return 0;
    }
    m_countsAsShowing = true;
    return NlDialog::exec();
}

// Creates the empty page and registers it in m_pages, which is how showPage and page find it. The
// builders add the contents afterwards.
QWidget* OTAUpgradeProcessDialog::newPage(Page which)
{
    auto* page = new QWidget(this);
    page->setObjectName(QLatin1String(kUpgradePageNames[pageIndex(which)]));
    page->setFixedWidth(392);
    page->setAttribute(Qt::WA_TranslucentBackground);
    m_pages[pageIndex(which)] = page;
    return page;
}

// The step and total parameters are references to the caller's label pointers, normally slots of
// m_steps and m_totals. Both labels start empty, and apply fills them when the page is shown.
QWidget* OTAUpgradeProcessDialog::stepTitleRow(QWidget* page, QLabel*& step, QLabel*& total, bool warningIcon)
{
    auto* row = new QWidget(page);
    QHBoxLayout* layout = plainRow(0);
    row->setLayout(layout);
    if (warningIcon) {
        layout->addWidget(iconLabel("firmwareUpgradeWarningIcon", row));
        layout->addSpacing(10);
    }
    auto* caption = new QLabel(tr("更新步骤") + QLatin1Char(' '), row);
    caption->setObjectName(QStringLiteral("firmwareUpgradeTitle"));
    step = new QLabel(row);
    step->setObjectName(QStringLiteral("firmwareUpgradeTitle"));
    total = new QLabel(row);
    total->setObjectName(QStringLiteral("firmwareUpgradeTitleGray"));
    layout->addWidget(caption);
    layout->addWidget(step);
    layout->addWidget(total);
    layout->addStretch();
    return row;
}

// Common layout of the download, preparing and transfer pages: step title, bar, then the
// explanation. Passing the array slots to stepTitleRow is what lets apply reach this page's labels
// later.
FirmwareUpgradeProcessBar* OTAUpgradeProcessDialog::workingPage(Page which, FirmwareUpgradeProcessBar* bar,
                                                               const QString& text)
{
    QWidget* page = newPage(which);
    QVBoxLayout* layout = pageColumn(page);
    layout->addWidget(stepTitleRow(page, m_steps[pageIndex(which)], m_totals[pageIndex(which)], false));
    layout->addSpacing(15);
    // From here the page owns the bar and deletes it with itself.
    bar->setParent(page);
    layout->addWidget(bar);
    layout->addSpacing(15);
    layout->addWidget(wrappedLabel(text, page));
    layout->addStretch();
    return bar;
}

// This page has no step title, so its slots in m_steps and m_totals stay null and apply must test
// them before use.
void OTAUpgradeProcessDialog::buildExitingPage()
{
    QWidget* page = newPage(Page::Exiting);
    QVBoxLayout* layout = pageColumn(page);
    m_exitingBar = new FirmwareUpgradeProcessBar(page);
    m_exitingBar->setLoopMode(true);
    m_exitingBar->setFixedWidth(388);
    layout->addWidget(m_exitingBar);
}

// A text with a single button. The action is a member function without arguments, run on this
// dialog at each click.
void OTAUpgradeProcessDialog::buildMessagePage(Page which, const QString& text, const QString& buttonText,
                                               void (OTAUpgradeProcessDialog::*action)())
{
    QWidget* page = newPage(which);
    QVBoxLayout* layout = pageColumn(page);
    layout->addWidget(wrappedLabel(text, page));
    layout->addSpacing(32);
    QPushButton* button = confirmButton(buttonText, page);
    connect(button, &QPushButton::clicked, this, action);
    layout->addLayout(confirmRow(button));
}

void OTAUpgradeProcessDialog::buildDownloadFailPage()
{
    QWidget* page = newPage(Page::DownloadFailure);
    QVBoxLayout* layout = pageColumn(page);
    QHBoxLayout* title = plainRow(0);
    title->addWidget(iconLabel("firmwareUpgradeWarningIcon", page));
    title->addSpacing(10);
    // A download failure belongs to step 1, so the number is part of the caption and m_steps keeps
    // a null slot for this page. Only the total is filled in later.
    auto* caption = new QLabel(tr("更新步骤") + QStringLiteral(" 1"), page);
    caption->setObjectName(QStringLiteral("firmwareUpgradeTitle"));
    title->addWidget(caption);
    // A reference to the array slot, so the assignment below stores the label where apply looks
    // for it.
    QLabel*& total = m_totals[pageIndex(Page::DownloadFailure)];
    total = new QLabel(page);
    total->setObjectName(QStringLiteral("firmwareUpgradeTitleGray"));
    title->addWidget(total);
    title->addStretch();
    layout->addLayout(title);
    layout->addSpacing(20);
    layout->addWidget(wrappedLabel(tr("网络连接失败，无法完成下载。请检查是否已连接互联网？"), page));
    layout->addSpacing(12);
    layout->addLayout(errorRow(page, m_downloadFailError));
    layout->addSpacing(32);
    QPushButton* ok = confirmButton(tr("确认"), page);
    connect(ok, &QPushButton::clicked, this, &OTAUpgradeProcessDialog::slotCloseAndReset);
    layout->addLayout(confirmRow(ok));
    layout->addStretch();
}

// Unlike the download failure page, the step number is not fixed here: its label is registered in
// m_steps and takes whatever step the rules give for the failure. The page also offers the service
// contact with a copy button.
void OTAUpgradeProcessDialog::buildUpgradeFailPage()
{
    const int index = pageIndex(Page::UpgradeFailure);
    QWidget* page = newPage(Page::UpgradeFailure);
    QVBoxLayout* layout = pageColumn(page);
    layout->addWidget(stepTitleRow(page, m_steps[index], m_totals[index], true));
    layout->addSpacing(20);
    layout->addWidget(wrappedLabel(tr("固件更新异常，请将扫描仪重新连接后再试"), page));
    layout->addSpacing(12);
    layout->addLayout(errorRow(page, m_upgradeFailError));
    layout->addSpacing(24);
    layout->addWidget(wrappedLabel(tr("请联系客服") + QStringLiteral(": "), page));
    layout->addSpacing(5);
    QHBoxLayout* contact = plainRow(10);
    contact->addWidget(new QLabel(otarules::serviceContact(), page));
    contact->addWidget(makeCopyContactButton(page, this));
    contact->addStretch();
    layout->addLayout(contact);
    layout->addSpacing(32);
    QPushButton* ok = confirmButton(tr("确认"), page);
    connect(ok, &QPushButton::clicked, this, &OTAUpgradeProcessDialog::slotCloseAndReset);
    layout->addLayout(confirmRow(ok));
}

// The texts are fixed, so no label is registered and apply has only to show the page.
void OTAUpgradeProcessDialog::buildSuccessPage()
{
    QWidget* page = newPage(Page::Success);
    QVBoxLayout* layout = pageColumn(page);
    QHBoxLayout* title = plainRow(10);
    title->addWidget(iconLabel("upgradeSuccessLabel", page));
    auto* done = new QLabel(tr("更新完成"), page);
    done->setObjectName(QStringLiteral("firmwareUpgradeTitle"));
    title->addWidget(done);
    title->addStretch();
    layout->addLayout(title);
    layout->addSpacing(18);
    layout->addWidget(wrappedLabel(tr("三维扫描仪已完成更新，请断开扫描仪后再次连接即可使用"), page));
    layout->addSpacing(32);
    QPushButton* ok = confirmButton(tr("确认"), page);
    connect(ok, &QPushButton::clicked, this, &OTAUpgradeProcessDialog::slotCloseAndReset);
    layout->addLayout(confirmRow(ok));
}

void OTAUpgradeProcessDialog::buildExitFailPage()
{
    QWidget* page = newPage(Page::ExitFailure);
    QVBoxLayout* layout = pageColumn(page);
    QHBoxLayout* title = plainRow(0);
    title->addWidget(iconLabel("errorIcon", page));
    title->addSpacing(10);
    QLabel* text = wrappedLabel(tr("退出固件升级失败，请拔插设备后重试"), page);
    text->setObjectName(QStringLiteral("firmwareUpgradeTitle"));
    // The stretch factor of 1 gives the text the width left beside the icon, within which it
    // wraps.
    title->addWidget(text, 1);
    layout->addLayout(title);
    layout->addSpacing(32);
    QPushButton* ok = confirmButton(tr("确定"), page);
    connect(ok, &QPushButton::clicked, this, &OTAUpgradeProcessDialog::slotCloseAndReset);
    layout->addLayout(confirmRow(ok));
}

otadialogs::UpgradePage OTAUpgradeProcessDialog::page() const
{
    for (int i = 0; i < otadialogs::kUpgradePageCount; ++i) {
        // isHidden reports only an explicit hide, so a chosen page counts even before the dialog
        // itself is on screen. isVisible would be false for it until then.
        if (!m_pages[i]->isHidden()) {
            return static_cast<Page>(i);
        }
    }
    return Page::None;
}

QString OTAUpgradeProcessDialog::currentPage() const
{
    const Page shown = page();
    return shown == Page::None ? QString() : QLatin1String(kUpgradePageNames[pageIndex(shown)]);
}

// Must not be called with Page::None. It also puts the normal title back, so a caller wanting
// another title has to set it afterwards.
void OTAUpgradeProcessDialog::showPage(Page which)
{
    setTitle(tr("三维扫描仪固件更新"));
    // Hiding the old page before showing the new one keeps two pages from taking up room in the
    // layout together.
    for (QWidget* each : m_pages) {
        each->hide();
    }
    m_pages[pageIndex(which)]->show();
    adjustSize();
}

void OTAUpgradeProcessDialog::setCloseButtonShown(bool shown)
{
    // Starts from the present flags and changes one bit, so the other title buttons stay as they
    // are.
    Qt::WindowFlags flags = titleButtons();
    flags.setFlag(Qt::WindowCloseButtonHint, shown);
    setTitleButtons(flags);
}

// The one place where an event changes the dialog. It reads the manager's state afresh for each
// event, lets upgradeView decide, and then applies the parts of the answer that are set; a part
// left unset keeps what is there. The meaning of code depends on the event.
void OTAUpgradeProcessDialog::apply(otadialogs::UpgradeEvent event, int code)
{
    otadialogs::UpgradeManagerQueries& manager = otadialogs::upgradeManager();
    otadialogs::UpgradeFlags flags;
    flags.method = manager.upgradeMethod();
    flags.inRecovery = manager.isInRecoveryMode();
    flags.recoveryEntered = manager.isRecoveryEntered();
    const otadialogs::UpgradeView view = otadialogs::upgradeView(event, code, flags);

    // An event without a stage of its own leaves the earlier stage in place.
    if (view.stage) {
        m_stage = *view.stage;
    }
    if (view.page != Page::None) {
        // Texts first, so that the page is sized with them.
        const int index = pageIndex(view.page);
        // Two tests are needed: the rules may give no text, and the page may have no such label,
        // as with the exiting page.
        if (view.title.step && m_steps[index]) {
            m_steps[index]->setText(*view.title.step);
        }
        if (view.title.total && m_totals[index]) {
            m_totals[index]->setText(*view.title.total);
        }
        // Only these two pages have a label for the error number.
        if (view.page == Page::DownloadFailure) {
            m_downloadFailError->setText(view.errorNumber);
        } else if (view.page == Page::UpgradeFailure) {
            m_upgradeFailError->setText(view.errorNumber);
        }
        showPage(view.page);
        if (!view.errorNumber.isEmpty()) {
            update();
        }
    }
    // Has to follow showPage, which resets the title to the normal one.
    if (view.exitTitle) {
        setTitle(tr("退出固件升级"));
    }
    if (view.closeButton != otadialogs::CloseButton::Unchanged) {
        setCloseButtonShown(view.closeButton == otadialogs::CloseButton::Shown);
    }
    // Comes last, so stage and texts are already up to date when done ends exec with the result 1.
    if (view.closes) {
        done(1);
    }
}

void OTAUpgradeProcessDialog::startDownload(const QString& url)
{
    // A false result means the download was not started. A failure after a good start arrives
    // later through slotDownloadFail.
    if (!otadialogs::upgradeManager().startDownload(url)) {
        NL_WARN << "[ota] the package download did not start";
        showFail(otarules::kDownloadNetworkError);
        return;
    }
    apply(otadialogs::UpgradeEvent::DownloadStarted);
}

void OTAUpgradeProcessDialog::startDownload()
{
    // The link is read at the moment of the call, so the continue page's button uses the manager's
    // current one.
    startDownload(otadialogs::upgradeManager().otaUrl());
}

void OTAUpgradeProcessDialog::showContinuePage()
{
    apply(otadialogs::UpgradeEvent::ShowContinue);
}

void OTAUpgradeProcessDialog::showInterruptedPage()
{
    apply(otadialogs::UpgradeEvent::ShowInterrupted);
}

// Gives the same code as a download that could not be started, so both lead to the same view.
void OTAUpgradeProcessDialog::showNetworkFail()
{
    showFail(otarules::kDownloadNetworkError);
}

void OTAUpgradeProcessDialog::showFail(int code)
{
    NL_WARN << "[ota] upgrade dialog shows failure " << code;
    apply(otadialogs::UpgradeEvent::Failure, code);
}

void OTAUpgradeProcessDialog::leaveUpgrade()
{
    // Applied before the manager is told to leave, so the flags read in apply still describe the
    // state before the exit. The outcome comes back through slotExitRecoveryResult.
    apply(otadialogs::UpgradeEvent::ExitRequested);
    otadialogs::upgradeManager().leaveRecoveryMode();
}

void OTAUpgradeProcessDialog::slotStartUpgrade()
{
    // Raises the same event as slotEnterRecoverySuccess, so both signals are handled alike.
    apply(otadialogs::UpgradeEvent::TransferStarted);
}

void OTAUpgradeProcessDialog::slotDownloadProgress(int percent)
{
    // Changes the bar only, not the page. A percent of 42 sets the label to \"42%\" at once, and
    // the red part follows at the next repaint.
    m_downloadBar->setValue(percent);
}

void OTAUpgradeProcessDialog::slotDownloadComplete()
{
    // The download page stays until the next stage replaces it.
}

void OTAUpgradeProcessDialog::slotDownloadFail(int code)
{
    showFail(code);
}

void OTAUpgradeProcessDialog::slotEnterRecoveryBegin()
{
    apply(otadialogs::UpgradeEvent::EnterRecoveryBegin);
}

void OTAUpgradeProcessDialog::slotEnterRecoverySuccess()
{
    apply(otadialogs::UpgradeEvent::TransferStarted);
}

void OTAUpgradeProcessDialog::slotEnterRecoveryFail()
{
    // The signal carries no code, so a fixed one stands for this failure.
    showFail(otarules::kRecoveryEntryFailed);
}

void OTAUpgradeProcessDialog::slotExitRecoveryResult(bool ok)
{
    // Here 1 means success and 0 failure, the reverse of slotUpgradeResult, where 0 is the good
    // result.
    apply(otadialogs::UpgradeEvent::ExitResult, ok ? 1 : 0);
}

void OTAUpgradeProcessDialog::slotUpgradeProgress(int percent)
{
    m_transferBar->setValue(percent);
}

// Success and failure both go through the UpgradeResult event and the rules tell them apart by the
// code; only a code other than 0 is logged as a failure.
void OTAUpgradeProcessDialog::slotUpgradeResult(int code)
{
    if (code != 0) {
        NL_WARN << "[ota] upgrade dialog shows failure " << code;
    }
    apply(otadialogs::UpgradeEvent::UpgradeResult, code);
}

void OTAUpgradeProcessDialog::slotEnterUpgradeFail(int code)
{
    showFail(code);
}

void OTAUpgradeProcessDialog::slotCloseAndReset()
{
    // The buttons do not close the dialog directly: it closes only if the rules answer this event
    // with closes.
    apply(otadialogs::UpgradeEvent::CloseRequested);
}
