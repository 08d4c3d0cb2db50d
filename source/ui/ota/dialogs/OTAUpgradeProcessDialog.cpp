#include "OTAUpgradeProcessDialog.h"

#include "CopyContactButton.h"
#include "FirmwareUpgradeProcessBar.h"
#include "LogRecord.h"
#include "NlDefaultButton.h"
#include "NlToast.h"
#include "OTAManager.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

std::atomic<bool> OTAUpgradeProcessDialog::s_showing{false};

namespace {
const char* const kPageNames[] = {"otaDownloadPage",     "otaExitingPage",       "otaContinuePage",
                                  "otaInterruptedPage",  "otaDownloadFailPage",  "otaUpgradeFailPage",
                                  "otaExitFailPage"};

QPushButton* rightButton(const QString& text, QWidget* parent)
{
    // The dialogs' confirming button, with the shared highlighted look.
    auto* button = new NlDefaultButton(parent);
    button->setText(text);
    button->setObjectName(QStringLiteral("dialogRightBtn"));
    button->setFixedHeight(32);
    button->setMinimumWidth(88);
    return button;
}

QHBoxLayout* buttonRow(QPushButton* button)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(button);
    return row;
}

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QVBoxLayout* column(QWidget* page, int spacing)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}
} // namespace

OTAUpgradeProcessDialog::OTAUpgradeProcessDialog(QWidget* parent)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    auto* content = new QVBoxLayout();
    content->setContentsMargins(24, 32, 24, 32);
    setContentLayout(content);

    OTAManager* manager = OTAManager::instance().get();
    connect(manager, &OTAManager::sigDownloadProgress, this, &OTAUpgradeProcessDialog::slotDownloadProgress);
    connect(manager, &OTAManager::sigDownloadFail, this, &OTAUpgradeProcessDialog::slotDownloadFail);
    connect(manager, &OTAManager::sigExitRecoveryResult, this, &OTAUpgradeProcessDialog::slotExitRecoveryResult);
    connect(manager, &OTAManager::sigEnterUpgradeFail, this, &OTAUpgradeProcessDialog::slotEnterUpgradeFail);

    buildDownloadPage();
    buildExitingPage();
    buildMessagePage(ContinuePage, tr("三维扫描仪当前处于升级模式中，请继续升级"), tr("继续升级"),
                     static_cast<void (OTAUpgradeProcessDialog::*)()>(&OTAUpgradeProcessDialog::startDownload));
    buildMessagePage(InterruptedPage, tr("三维扫描仪固件升级过程被中断，需退出当前升级重新获取固件版本"), tr("退出1"),
                     &OTAUpgradeProcessDialog::startExit);
    buildDownloadFailPage();
    buildUpgradeFailPage();
    buildExitFailPage();
    for (QWidget* page : m_pages) {
        content->addWidget(page);
        page->hide();
    }
    content->addStretch();

    setFixedWidth(440);
    setTitle(tr("三维扫描仪固件更新"));
    setSizeConstraint(QLayout::SetFixedSize);
    setResizable(false);
}

OTAUpgradeProcessDialog::~OTAUpgradeProcessDialog()
{
    if (m_countsAsShowing) {
        s_showing.store(false);
    }
}

int OTAUpgradeProcessDialog::exec()
{
    if (s_showing.load()) {
        return 0;
    }
    s_showing.store(true);
    m_countsAsShowing = true;
    return NlDialog::exec();
}

QWidget* OTAUpgradeProcessDialog::newPage(const char* name)
{
    auto* page = new QWidget(this);
    page->setObjectName(QLatin1String(name));
    page->setFixedWidth(392);
    page->setAttribute(Qt::WA_TranslucentBackground);
    return page;
}

QWidget* OTAUpgradeProcessDialog::stepTitleRow(QWidget* page, QLabel*& step, QLabel*& total, bool warningIcon)
{
    auto* row = new QWidget(page);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (warningIcon) {
        auto* icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("firmwareUpgradeWarningIcon"));
        icon->setFixedSize(24, 24);
        layout->addWidget(icon);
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

void OTAUpgradeProcessDialog::buildDownloadPage()
{
    QWidget* page = m_pages[DownloadPage] = newPage(kPageNames[DownloadPage]);
    QVBoxLayout* layout = column(page, 0);
    layout->addWidget(stepTitleRow(page, m_downloadStep, m_downloadTotal, false));
    layout->addSpacing(15);
    m_downloadBar = new FirmwareUpgradeProcessBar(page);
    m_downloadBar->setBounds(0, 100);
    layout->addWidget(m_downloadBar);
    layout->addSpacing(15);
    layout->addWidget(wrapped(tr("正在下载更新包，请保持网络连接，此过程预计需要1~5分钟，请等待..."), page));
    layout->addStretch();
}

void OTAUpgradeProcessDialog::buildExitingPage()
{
    QWidget* page = m_pages[ExitingPage] = newPage(kPageNames[ExitingPage]);
    QVBoxLayout* layout = column(page, 0);
    m_exitingBar = new FirmwareUpgradeProcessBar(page);
    m_exitingBar->setLoopMode(true);
    m_exitingBar->setFixedWidth(388);
    layout->addWidget(m_exitingBar);
}

void OTAUpgradeProcessDialog::buildMessagePage(Page which, const QString& text, const QString& buttonText,
                                               void (OTAUpgradeProcessDialog::*action)())
{
    QWidget* page = m_pages[which] = newPage(kPageNames[which]);
    QVBoxLayout* layout = column(page, 0);
    layout->addWidget(wrapped(text, page));
    layout->addSpacing(32);
    QPushButton* button = rightButton(buttonText, page);
    connect(button, &QPushButton::clicked, this, action);
    layout->addLayout(buttonRow(button));
}

void OTAUpgradeProcessDialog::buildDownloadFailPage()
{
    QWidget* page = m_pages[DownloadFailPage] = newPage(kPageNames[DownloadFailPage]);
    QVBoxLayout* layout = column(page, 0);
    layout->addWidget(stepTitleRow(page, m_downloadFailStep, m_downloadFailTotal, true));
    layout->addSpacing(20);
    layout->addWidget(wrapped(tr("网络连接失败，无法完成下载。请检查是否已连接互联网？"), page));
    layout->addSpacing(12);
    auto* errorRow = new QHBoxLayout();
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->addWidget(new QLabel(QStringLiteral("error: "), page));
    m_downloadFailError = new QLabel(page);
    errorRow->addWidget(m_downloadFailError);
    errorRow->addStretch();
    layout->addLayout(errorRow);
    layout->addSpacing(32);
    QPushButton* ok = rightButton(tr("确认"), page);
    connect(ok, &QPushButton::clicked, this, &OTAUpgradeProcessDialog::slotCloseAndReset);
    layout->addLayout(buttonRow(ok));
    layout->addStretch();
}

void OTAUpgradeProcessDialog::buildUpgradeFailPage()
{
    QWidget* page = m_pages[UpgradeFailPage] = newPage(kPageNames[UpgradeFailPage]);
    QVBoxLayout* layout = column(page, 0);
    layout->addWidget(stepTitleRow(page, m_upgradeFailStep, m_upgradeFailTotal, true));
    layout->addSpacing(20);
    layout->addWidget(wrapped(tr("固件更新异常，请将扫描仪重新连接后再试"), page));
    layout->addSpacing(12);
    auto* errorRow = new QHBoxLayout();
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->addWidget(new QLabel(QStringLiteral("error: "), page));
    m_upgradeFailError = new QLabel(page);
    errorRow->addWidget(m_upgradeFailError);
    errorRow->addStretch();
    layout->addLayout(errorRow);
    layout->addSpacing(24);
    layout->addWidget(wrapped(tr("请联系客服") + QStringLiteral(": "), page));
    layout->addSpacing(5);
    auto* contactRow = new QHBoxLayout();
    contactRow->setContentsMargins(0, 0, 0, 0);
    contactRow->setSpacing(10);
    contactRow->addWidget(new QLabel(otarules::serviceContact(), page));
    auto* copy = makeCopyContactButton(page);
    connect(copy, &QPushButton::clicked, this, [this]() {
        QApplication::clipboard()->setText(otarules::serviceContact());
        NlToast::showToastGlobal(tr("已复制"), this, QCursor::pos(), 2000);
    });
    contactRow->addWidget(copy);
    contactRow->addStretch();
    layout->addLayout(contactRow);
    layout->addSpacing(32);
    QPushButton* ok = rightButton(tr("确认"), page);
    connect(ok, &QPushButton::clicked, this, &OTAUpgradeProcessDialog::slotCloseAndReset);
    layout->addLayout(buttonRow(ok));
}

void OTAUpgradeProcessDialog::buildExitFailPage()
{
    QWidget* page = m_pages[ExitFailPage] = newPage(kPageNames[ExitFailPage]);
    QVBoxLayout* layout = column(page, 0);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(page);
    icon->setObjectName(QStringLiteral("errorIcon"));
    icon->setFixedSize(24, 24);
    row->addWidget(icon);
    row->addSpacing(10);
    QLabel* text = wrapped(tr("退出固件升级失败，请拔插设备后重试"), page);
    text->setObjectName(QStringLiteral("firmwareUpgradeTitle"));
    row->addWidget(text, 1);
    layout->addLayout(row);
    layout->addSpacing(32);
    QPushButton* ok = rightButton(tr("确定"), page);
    connect(ok, &QPushButton::clicked, this, &OTAUpgradeProcessDialog::slotCloseAndReset);
    layout->addLayout(buttonRow(ok));
}

void OTAUpgradeProcessDialog::showPage(Page page)
{
    setTitle(tr("三维扫描仪固件更新"));
    for (QWidget* each : m_pages) {
        each->hide();
    }
    m_pages[page]->show();
    adjustSize();
}

QString OTAUpgradeProcessDialog::currentPage() const
{
    for (QWidget* page : m_pages) {
        if (!page->isHidden()) {
            return page->objectName();
        }
    }
    return QString();
}

void OTAUpgradeProcessDialog::setCloseButtonShown(bool shown)
{
    Qt::WindowFlags flags = titleButtons();
    flags.setFlag(Qt::WindowCloseButtonHint, shown);
    setTitleButtons(flags);
}

void OTAUpgradeProcessDialog::applyTitle(QLabel* step, QLabel* total, const otarules::StepTitle& title)
{
    if (title.step) {
        step->setText(*title.step);
    }
    if (title.total) {
        total->setText(*title.total);
    }
}

void OTAUpgradeProcessDialog::startDownload(const QString& url)
{
    if (!OTAManager::instance()->startDownload(url)) {
        showFail(otarules::kDownloadNetworkError);
        return;
    }
    m_stage = otarules::UpgradeStage::Downloading;
    showPage(DownloadPage);
    const auto manager = OTAManager::instance();
    applyTitle(m_downloadStep, m_downloadTotal,
               otarules::downloadStepTitle(manager->upgradeMethod(), manager->isInRecoveryMode()));
    setCloseButtonShown(false);
}

void OTAUpgradeProcessDialog::startDownload()
{
    startDownload(OTAManager::instance()->otaUrl());
}

void OTAUpgradeProcessDialog::showContinuePage()
{
    setCloseButtonShown(false);
    showPage(ContinuePage);
}

void OTAUpgradeProcessDialog::showInterruptedPage()
{
    setCloseButtonShown(false);
    showPage(InterruptedPage);
}

void OTAUpgradeProcessDialog::showNetworkFail()
{
    showFail(otarules::kDownloadNetworkError);
}

void OTAUpgradeProcessDialog::showFail(int code)
{
    NL_WARN << "[ota] upgrade dialog shows failure " << code;
    m_stage = otarules::UpgradeStage::Failed;
    const auto manager = OTAManager::instance();
    const otarules::FailureView view = otarules::failureView(code, manager->upgradeMethod(),
                                                             manager->isInRecoveryMode(), manager->isRecoveryEntered());
    if (view.page == otarules::FailureView::DownloadFailure) {
        showPage(DownloadFailPage);
        m_downloadFailError->setText(view.errorNumber);
        // The page's step is fixed at 1.
        m_downloadFailStep->setText(QStringLiteral("1"));
        applyTitle(m_downloadFailStep, m_downloadFailTotal, view.title);
        update();
    } else if (view.page == otarules::FailureView::UpgradeFailure) {
        showPage(UpgradeFailPage);
        m_upgradeFailError->setText(view.errorNumber);
        applyTitle(m_upgradeFailStep, m_upgradeFailTotal, view.title);
        update();
    }
    setCloseButtonShown(true);
}

void OTAUpgradeProcessDialog::startExit()
{
    m_stage = otarules::UpgradeStage::Exiting;
    showPage(ExitingPage);
    setTitle(tr("退出固件升级"));
    setCloseButtonShown(false);
    OTAManager::instance()->leaveRecoveryMode();
}

void OTAUpgradeProcessDialog::slotDownloadProgress(int percent)
{
    m_downloadBar->setValue(percent);
}

void OTAUpgradeProcessDialog::slotDownloadFail(int code)
{
    showFail(code);
}

void OTAUpgradeProcessDialog::slotExitRecoveryResult(bool ok)
{
    if (ok) {
        done(1);
    } else {
        showPage(ExitFailPage);
    }
    setCloseButtonShown(false);
}

void OTAUpgradeProcessDialog::slotEnterUpgradeFail(int code)
{
    showFail(code);
}

void OTAUpgradeProcessDialog::slotCloseAndReset()
{
    done(1);
}
