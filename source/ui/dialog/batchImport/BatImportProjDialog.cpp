/*
 * Runs a batch of project conversions behind a modal dialog. exec() schedules startImport, which
 * checks the disk space, makes one record per old project and hands the records to QtConcurrent;
 * ConvertFunction then works on pool threads while the watcher's signals move the progress bar and
 * end in slotFinished. The GUI and pool threads share the records, their atomic status and
 * m_stopped, so a record must not be deleted before waitForConversions returns. The close button,
 * Escape and a window close all check isRunning first and ask the user while the batch runs.
 */
#include "BatImportProjDialog.h"

#include "BatchImportRules.h"
#include "CommonDialog.h"
#include "ConvertRules.h"
#include "LogRecord.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "ProjectConvert.h"
#include "ProjectResult.h"
#include "WidgetTitleBar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <QtMath>

#include <exception>

namespace {

// Chooses new project names one conversion at a time; the name's folder is
// made while it is held, so two projects of one name never share a folder.
QMutex& nameMutex()
{
    static QMutex mutex;
    return mutex;
}

constexpr unsigned int kConvertFailed = static_cast<unsigned int>(nl::ProjectResult::ConvertFileFailed);
constexpr unsigned int kConvertStopped = static_cast<unsigned int>(nl::ProjectResult::ConvertCancelled);

// The recent-project list is changed on the GUI thread only, like every
// other change of it.
void addRecentProjectOnGuiThread(const QString& rootFile)
{
    // The queued call runs later in the application object's thread, so the lambda keeps its own
    // copy of the path.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [rootFile]() { NaloScanConfig::addRecentProject(rootFile); },
        Qt::QueuedConnection);
}

} // namespace

BatImportProjDialog::BatImportProjDialog(QWidget* parent)
    : QDialog(parent)
    , m_services(defaultServices())
{
    // Without a frame and with a translucent background, the window has only the rounded body and
    // shadow that paintEvent draws.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(366);

    mainLayout = new QVBoxLayout(this);
    // Margins of 10 keep the children inside the painted body, which starts shadowWidth (6) pixels
    // from the window's edge.
    mainLayout->setContentsMargins(10, 10, 10, 20);
    mainLayout->setSpacing(0);

    titleBar = new WidgetTitleBar(this, false, false);
    titleBar->setStyleSheet(QStringLiteral("QWidget{ background-color: #474747; }"));
    titleBar->setMaxBtnHidden(true);
    titleBar->setHideBtnHidden(true);
    connect(titleBar, &WidgetTitleBar::sigClose, this, &BatImportProjDialog::slotOnClose);
    mainLayout->addWidget(titleBar);

    auto* messageRow = new QHBoxLayout;
    messageRow->setContentsMargins(30, 15, 10, 0);
    messageRow->setSpacing(10);
    auto* messageColumn = new QVBoxLayout;
    messageColumn->setContentsMargins(0, 5, 0, 0);
    messageColumn->setSpacing(0);
    tipLabel = new QLabel(this);
    tipLabel->setObjectName(QStringLiteral("comDialogTip"));
    tipLabel->setWordWrap(true);
    tipLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    messageColumn->addWidget(tipLabel);
    messageColumn->addStretch();
    messageRow->addLayout(messageColumn, 1);
    messageRow->addStretch();
    mainLayout->addLayout(messageRow);

    auto* progressRow = new QHBoxLayout;
    progressRow->setContentsMargins(0, 10, 0, 0);
    progressRow->addStretch();
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("comProcessBarProBar"));
    progressBar->setTextVisible(false);
    progressBar->setFixedSize(280, 6);
    progressBar->setValue(0);
    progressRow->addWidget(progressBar, 0, Qt::AlignLeft);
    progressRow->addStretch();
    mainLayout->addLayout(progressRow);

    auto* failureRow = new QHBoxLayout;
    failureRow->setContentsMargins(0, 10, 0, 0);
    failureRow->addStretch();
    failedList = new QListWidget(this);
    failedList->setFixedSize(280, 100);
    failedList->setStyleSheet(QStringLiteral("QListWidget{ background-color: #3D3D3D; color: #FFFFFF; border: none; "
                                             "border-radius: 4px; font-size: 14px; padding: 4px; }"));
    failedList->hide();
    failureRow->addWidget(failedList);
    failureRow->addStretch();
    mainLayout->addLayout(failureRow);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 10, 30, 0);
    buttonRow->addStretch();
    okButton = new QPushButton(this);
    okButton->setObjectName(QStringLiteral("comDialogRightBtn"));
    okButton->setFixedSize(88, 32);
    okButton->hide();
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    buttonRow->addWidget(okButton, 0, Qt::AlignRight);
    mainLayout->addLayout(buttonRow);

    mainLayout->addStretch();

    // Connected before startImport sets a future, so no signal of the batch is missed. The watcher
    // belongs to the GUI thread and the slots run there. With 5 projects the range becomes 0 to 5
    // and the value counts the conversions that have ended.
    connect(&watcher, &QFutureWatcher<int>::progressRangeChanged, progressBar, &QProgressBar::setRange);
    connect(&watcher, &QFutureWatcher<int>::progressValueChanged, progressBar, &QProgressBar::setValue);
    connect(&watcher, &QFutureWatcher<int>::finished, this, &BatImportProjDialog::slotFinished);
    connect(&watcher, &QFutureWatcher<int>::canceled, this, &BatImportProjDialog::slotCanceled);
    connect(&watcher, &QFutureWatcher<int>::resultReadyAt, this, &BatImportProjDialog::slotResultReadyAt);

    retranslate();
}

BatImportProjDialog::~BatImportProjDialog()
{
    // The pool threads hold the records: stop them and let them end first.
    if (watcher.isRunning()) {
        stopImport();
    }
    waitForConversions();
    qDeleteAll(convertInfos);
    convertInfos.clear();
    NL_DEBUG << "~BatImportProjDialog end";
}

BatImportProjDialog::Services BatImportProjDialog::defaultServices()
{
    Services services;
    services.createConverter = []() { return nl::createProjectConvert(); };
    services.freeBytes = [](const QString& path) { return NaloUtil::freeDiskBytes(path); };
    services.folderBytes = [](const QString& folder) { return NaloUtil::directorySize(folder); };
    services.oldProjects = []() { return NaloUtil::getProject4List(); };
    return services;
}

void BatImportProjDialog::setServices(const Services& services)
{
    m_services = services;
}

int BatImportProjDialog::exec()
{
    // QDialog::exec() blocks in its own event loop, so the start has to be scheduled before it; by
    // the time the timer fires the dialog is shown, which startImport checks.
    QTimer::singleShot(1, this, &BatImportProjDialog::startImport);
    return QDialog::exec();
}

bool BatImportProjDialog::isRunning() const
{
    // True from startImport until finished is set, which includes the space check, when the
    // watcher has no future of this batch yet. Asking watcher.isRunning() instead would let the
    // dialog close during that check.
    return m_started && !finished;
}

void BatImportProjDialog::waitForConversions()
{
    // Blocks the calling thread until the pool threads are done with the records; returns at once
    // when nothing was started.
    watcher.waitForFinished();
}

QVector<int> BatImportProjDialog::convertStatuses() const
{
    // Each status is an atomic, so this may be called during the batch; the values can then come
    // from different moments.
    QVector<int> statuses;
    statuses.reserve(convertInfos.size());
    for (const tagConvertInfo* info : convertInfos) {
        statuses << info->status.load();
    }
    return statuses;
}

void BatImportProjDialog::startImport()
{
    if (!isVisible()) {
        return; // closed before the batch began
    }
    // Records of an earlier run may be freed only when no pool thread uses them any more.
    waitForConversions();
    qDeleteAll(convertInfos);
    convertInfos.clear();
    m_started = true;
    // From here isRunning() is true, so a close request during the space check asks the user
    // first, and a stop only raises m_stopped.
    finished = false;
    m_failureView = false;
    m_stopped = false;

    const QString save = batchimport::savePath();
    const QString volume = batchimport::existingFolderFor(save);
    const QString oldFolder = batchimport::previousProjectFolder();
    // The task gets copies and does not use this, because the dialog can be destroyed while
    // runAndWait waits. self is null in that case, and no member may be touched after the call
    // until it has been checked.
    const Services services = m_services;
    QPointer<BatImportProjDialog> self(this);
    const int space = NaloUtil::runAndWait([services, volume, oldFolder]() {
        NL_INFO << "thread begin";
        const qint64 freeBytes = services.freeBytes(volume);
        const qint64 needed = services.folderBytes(oldFolder);
        NL_INFO << "thread end";
        return batchimport::hasEnoughSpace(freeBytes, needed) ? 0 : -1;
    });
    if (!self) {
        return;
    }

    if (space != 0) {
        NL_WARN << "Not enough space in " << save << " for the projects of " << oldFolder;
        // Set before the message is shown, so that isRunning() is false and the progress dialog
        // can close without the stop question.
        finished = true;
        CommonDialog message(0, 3, tr("空间不足"), tr("当前磁盘空间不足，请重新选择安装路径"), QString(), tr("确定"),
                             QString(), this);
        message.setWindowFlag(Qt::Window, true);
        QDialog::reject();
        message.exec();
        return;
    }
    if (m_stopped) {
        // Stopped while the space was measured: nothing was started.
        slotFinished();
        return;
    }

    const QStringList paths = services.oldProjects();
    for (const QString& path : paths) {
        // Each record gets its own converter, which lets stopImport cancel the running conversions
        // one by one.
        auto* info = new tagConvertInfo;
        info->converter = services.createConverter();
        info->path = path;
        info->batchStopped = &m_stopped;
        convertInfos.append(info);
    }
    // From here the watcher's signals lead on to slotFinished. The records must stay alive until
    // then, since the pool threads work on them through plain pointers.
    watcher.setFuture(QtConcurrent::mapped(convertInfos, &BatImportProjDialog::ConvertFunction));
}

// Runs on a pool thread and must not touch a widget. The returned value is only logged by
// slotResultReadyAt; slotFinished judges each project by info->status.
int BatImportProjDialog::ConvertFunction(tagConvertInfo* info)
{
    NL_INFO << "thread begin";
    NL_DEBUG << "start convert: " << info->path;
    info->status = batchimport::Converting;
    // A stop that came before this conversion began leaves it waiting.
    // stopImport raises the flag before it looks at the statuses, so either
    // it sees this conversion running and stops it, or this sees the flag.
    if (info->batchStopped != nullptr && info->batchStopped->load()) {
        // The record must not stay at Converting, because nothing moves its status on after this
        // return.
        info->status = batchimport::Waiting;
        NL_INFO << "thread end";
        return static_cast<int>(kConvertStopped);
    }

    unsigned int result = kConvertFailed;
    // An exception leaving this function would reach QtConcurrent, which cancels the remaining
    // work and throws again in whoever waits, the destructor included. Caught here, it costs only
    // this project.
    try {
        const QString save = batchimport::savePath();
        QString newName;
        {
            // The lock ends before convert(), so the conversions themselves run side by side. For
            // two old projects both named A, the second name is chosen only after the first one's
            // folder exists.
            QMutexLocker lock(&nameMutex());
            const QString oldName = QString::fromStdString(info->converter->projectName(info->path.toStdString()));
            newName = NaloUtil::uniqueProjectName(oldName);
        }
        info->newName = newName;
        NL_DEBUG << "convert: " << info->path << " to " << newName;
        // With no name there is no target folder to fill or remove, and result keeps its starting
        // value kConvertFailed.
        if (newName.isEmpty()) {
            NL_ERROR << "No project folder could be made for " << info->path;
        } else {
            const QString target = save + QDir::separator() + newName;
            result = info->converter->convert(info->path.toStdString(), target.toStdString(), newName.toStdString());
            // Only a converted project enters the recent list and only a failed one has its target
            // folder removed; any other status does neither.
            const int status = batchimport::statusForResult(result);
            if (status == batchimport::Converted) {
                addRecentProjectOnGuiThread(batchimport::newRootFile(save, newName));
            } else if (status == batchimport::Failed) {
                convertrules::removeTargetFolder(save, target);
            }
        }
    } catch (const std::exception& error) {
        NL_ERROR << "Project conversion failed: " << error.what();
        result = kConvertFailed;
    } catch (...) {
        NL_ERROR << "Project conversion failed";
        result = kConvertFailed;
    }
    // Stored after newName and the folder work, so a final status means that this thread has
    // finished with the project.
    info->status = batchimport::statusForResult(result);
    NL_INFO << "thread end";
    return static_cast<int>(result);
}

void BatImportProjDialog::slotResultReadyAt(int index)
{
    NL_DEBUG << "result: " << watcher.future().resultAt(index);
}

// Called by the watcher when the batch ends, after a cancel only once the running conversions have
// returned, and directly by startImport when the batch was stopped during the space check. In that
// last case convertInfos is empty.
void BatImportProjDialog::slotFinished()
{
    finished = true;
    NL_DEBUG << "finish";
    QStringList paths;
    QVector<int> statuses;
    for (const tagConvertInfo* info : convertInfos) {
        // Both lists are filled in step, so the same index means the same project in paths and in
        // statuses.
        paths << info->path;
        statuses << info->status.load();
        if (statuses.constLast() == batchimport::Failed) {
            NL_DEBUG << info->path;
        }
    }
    const QStringList names = batchimport::failedFileNames(paths, statuses);
    // With nothing to report the dialog closes itself. A stopped batch without failures ends this
    // way too, so the result of exec() does not tell it from a complete one.
    if (names.isEmpty()) {
        accept();
        return;
    }
    progressBar->hide();
    failedList->show();
    okButton->show();
    // Must be set before retranslate(), which picks the title and the text by it; a later language
    // change then keeps the failure texts.
    m_failureView = true;
    retranslate();
    failedList->addItems(names);
    // The list and the button were hidden until now, so the height has to be worked out again; the
    // width stays fixed at 366.
    adjustSize();
}

void BatImportProjDialog::slotCanceled()
{
    NL_DEBUG << "Canceled";
}

void BatImportProjDialog::slotOnClose()
{
    if (!isRunning()) {
        QDialog::reject();
        return;
    }
    CommonDialog question(1, 3, tr("取消批量导入"), tr("取消后将会保存已导入工程，可在「打开」中继续导入工程"), QString(),
                          tr("继续导入"), tr("取消导入"), this);
    question.setWindowFlag(Qt::Window, true);
    // This runs a nested event loop: conversions go on while the question is open, and the batch
    // may even finish before the answer. stopImport then finds the watcher idle and does no more
    // than raise the flag.
    question.exec();
    // Only the value 2 stops the batch; however else the question is left, the import goes on.
    if (question.clickResult == 2) {
        stopImport();
    }
}

void BatImportProjDialog::stopImport()
{
    NL_DEBUG << "stopImport";
    m_stopped = true;
    // The watcher is also idle during the space check; startImport reads the flag after that check
    // and then starts nothing.
    if (!watcher.isRunning()) {
        return;
    }
    // cancel() keeps the pool from taking further records but does not interrupt a conversion that
    // is running, hence the converters' own cancel() below. The dialog stays open until the
    // watcher reports that it has finished.
    watcher.cancel();
    for (tagConvertInfo* info : convertInfos) {
        if (info->status.load() == batchimport::Converting) {
            info->converter->cancel();
        }
    }
}

void BatImportProjDialog::reject()
{
    if (isRunning()) {
        slotOnClose();
        return;
    }
    QDialog::reject();
}

void BatImportProjDialog::closeEvent(QCloseEvent* event)
{
    if (isRunning()) {
        // An accepted close event would hide the window while the batch is still running.
        event->ignore();
        slotOnClose();
        return;
    }
    QDialog::closeEvent(event);
}

void BatImportProjDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QDialog::changeEvent(event);
}

void BatImportProjDialog::retranslate()
{
    if (m_failureView) {
        titleBar->setTitle(tr("升级失败"));
        tipLabel->setText(tr("以下工程文件已受损，无法进行格式升级"));
    } else {
        titleBar->setTitle(tr("批量导入"));
        tipLabel->setText(tr("模型文件正在导入中，请耐心等待..."));
    }
    okButton->setText(tr("确定"));
}

void BatImportProjDialog::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int s = shadowWidth;
    QColor shadow(30, 30, 30);
    // The rings go outwards from the body and fade: i = 0 lies 6 pixels in with alpha 60, i = 1
    // has alpha 40, i = 4 has 20, and i = 5 lies 1 pixel in with alpha 15.
    for (int i = 0; i < s; ++i) {
        shadow.setAlpha(static_cast<int>(60 - 20 * qSqrt(i)));
        painter.setPen(shadow);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(s - i, s - i, width() - 2 * (s - i), height() - 2 * (s - i), 6, 6);
    }
    // Drawn after the rings, so that the fill covers the inner one. The pen is still that of the
    // outermost ring, which leaves the body's outline almost transparent.
    painter.setBrush(QColor(0x47, 0x47, 0x47));
    painter.drawRoundedRect(s, s, width() - 2 * s, height() - 2 * s, 8, 8);
}
