/*
 * Converts an old project into a new folder while the dialog shows progress. exec() schedules
 * startConversion, which checks name and disk space, makes the folder and starts a ConvertJob on
 * the thread pool; a timer polls the progress, and the watcher's finished signal leads to
 * slotFinished, which accepts, rejects or reports failure. The flags m_finished, m_cancelled and
 * m_asking live on the GUI thread and decide whether a close request asks, is ignored or goes
 * through. oldProjectFile has to be set before exec().
 */
#include "ConvertProjectDialog.h"

#include "CommonDialog.h"
#include "ConvertJob.h"
#include "ConvertRules.h"
#include "LogRecord.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "NlShadowPanel.h"
#include "ProjectConvert.h"
#include "WidgetTitleBar.h"

#include <QCloseEvent>
#include <QColor>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {
// Five progress updates a second.
constexpr int kProgressIntervalMs = 200;
} // namespace

ConvertProjectDialog::ConvertProjectDialog(QWidget* parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint);
    setFixedWidth(366);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(10, 10, 10, 20);
    m_mainLayout->setSpacing(0);

    m_titleBar = new WidgetTitleBar(this, false, false);
    // The close button stays visible: it is the way to ask for a cancel.
    connect(m_titleBar, &WidgetTitleBar::sigClose, this, &ConvertProjectDialog::slotOnClose);
    m_titleBar->setTitle(tr("打开"));
    m_titleBar->setMaxBtnHidden(true);
    m_titleBar->setHideBtnHidden(true);
    m_mainLayout->addWidget(m_titleBar);

    auto* row1 = new QHBoxLayout();
    row1->setContentsMargins(30, 15, 10, 0);
    row1->setSpacing(10);
    auto* tipColumn = new QVBoxLayout();
    tipColumn->setContentsMargins(0, 5, 0, 0);
    tipColumn->setSpacing(0);
    m_tipLabel = new QLabel(tr("获取工程中..."), this);
    m_tipLabel->setObjectName(QStringLiteral("comDialogTip"));
    m_tipLabel->setMaximumWidth(270);
    tipColumn->addWidget(m_tipLabel, 0, Qt::AlignLeft);
    tipColumn->addStretch();
    row1->addLayout(tipColumn);
    row1->addStretch();
    m_mainLayout->addLayout(row1);

    auto* row2 = new QHBoxLayout();
    row2->setContentsMargins(0, 10, 0, 0);
    row2->setSpacing(0);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setTextVisible(false);
    m_progressBar->setObjectName(QStringLiteral("comProcessBarProBar"));
    m_progressBar->setFixedSize(280, 6);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    row2->addStretch();
    row2->addWidget(m_progressBar, 0, Qt::AlignLeft);
    row2->addStretch();
    m_mainLayout->addLayout(row2);

    auto* row3 = new QHBoxLayout();
    row3->setContentsMargins(0, 10, 30, 0);
    row3->setSpacing(0);
    m_okButton = new QPushButton(tr("确定"), this);
    m_okButton->setObjectName(QStringLiteral("comDialogRightBtn"));
    m_okButton->setFixedSize(88, 32);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    row3->addStretch();
    row3->addWidget(m_okButton, 0, Qt::AlignRight);
    m_mainLayout->addLayout(row3);
    m_okButton->hide();
    m_mainLayout->addStretch();

    // Connected before any future is set, so even a task that ends at once is noticed.
    connect(&m_watcher, SIGNAL(finished()), this, SLOT(slotFinished()));
}

ConvertProjectDialog::~ConvertProjectDialog()
{
    // The task holds its own converter and result; waiting here keeps no
    // worker running on past its dialog.
    if (isConverting()) {
        // Cancelling first lets the worker stop early and shortens the wait below, which blocks
        // this thread. After an earlier cancel only the wait is left.
        if (!m_cancelled && m_job && m_job->converter) {
            m_job->converter->cancel();
        }
        m_watcher.waitForFinished();
    }
    qDebug() << "~ConvertProjectDialog end";
}

bool ConvertProjectDialog::isConverting() const
{
    return m_watcher.isRunning();
}

int ConvertProjectDialog::exec()
{
    // A second exec() shows the dialog again but does not start a second conversion.
    if (!m_started) {
        m_started = true;
        // Deferred so that the dialog's event loop is running first; an accept() or reject() made
        // before that would not end exec(). If the dialog is destroyed earlier, the call is
        // dropped.
        QTimer::singleShot(1, this, &ConvertProjectDialog::startConversion);
    }
    return QDialog::exec();
}

void ConvertProjectDialog::startConversion()
{
    auto job = std::make_shared<ConvertJob>();
    job->converter = nl::createProjectConvert();
    job->oldProjectFile = oldProjectFile;
    job->projectsFolder = convertrules::projectsFolder();

    // The projects folder exists before its free space is asked for.
    if (job->projectsFolder.isEmpty() || !QDir().mkpath(job->projectsFolder)) {
        NL_ERROR << "Cannot create the projects folder " << job->projectsFolder;
        fail();
        return;
    }
    const QString base = QString::fromStdString(job->converter->projectName(oldProjectFile.toStdString()));
    if (!convertrules::isUsableProjectName(base)) {
        NL_ERROR << "Refused the project name '" << base << "' of " << oldProjectFile;
        fail();
        return;
    }

    QPointer<ConvertProjectDialog> self(this);
    const QString projects = job->projectsFolder;
    const QString oldFolder = QFileInfo(oldProjectFile).absolutePath();
    // Stored before the wait, so slotOnClose can already reach the converter when the user cancels
    // during the disk check.
    m_job = job;
    // Adding up a folder's size can take long, so it runs apart from the dialog. The lambda holds
    // copies of both paths and does not use this; the dialog may be cancelled or gone when the
    // wait ends.
    const int check = NaloUtil::runAndWait([projects, oldFolder]() {
        return convertrules::hasRoomFor(NaloUtil::freeDiskBytes(projects), NaloUtil::directorySize(oldFolder)) ? 0 : -1;
    });
    if (!self || m_cancelled) {
        return;
    }
    if (check != 0) {
        // With the flag set, further close requests no longer lead to the cancel question. The
        // dialog is closed before the message appears, and the box therefore has no parent.
        m_finished = true;
        reject();
        CommonDialog box(0, 3, tr("空间不足"), tr("当前磁盘空间不足，请重新选择安装路径"), QString(), tr("确定"),
                         QString(), nullptr);
        box.exec();
        return;
    }

    // The folder is made only after the room check, so a full disk leaves no empty folder behind.
    // The call also fills in job->name, and the file name below uses that and not base.
    job->targetFolder = convertrules::makeTargetFolder(projects, base, &job->name);
    if (job->targetFolder.isEmpty()) {
        fail();
        return;
    }
    job->newProjectFile = job->targetFolder + QDir::separator() + job->name + QStringLiteral(".nalo");
    // Named before the conversion runs, whatever its outcome: the caller opens
    // it only when the dialog is accepted.
    newProjectFile = job->newProjectFile;
    m_progressTimer = startTimer(kProgressIntervalMs);
    // The task captures the job and not the dialog, so the worker does not touch any widget.
    m_watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [job]() { return job->run(); }));
}

void ConvertProjectDialog::fail()
{
    // Set before the box opens, so slotOnClose ignores close requests while the message is shown.
    // reject() follows once it has been read.
    m_finished = true;
    CommonDialog box(0, 3, tr("升级失败"), tr("升级失败"), QString(), tr("确定"), QString(), this);
    box.setWindowFlag(Qt::Window);
    box.exec();
    reject();
}

void ConvertProjectDialog::slotFinished()
{
    // Set after a cancel too: the timer is stopped in both cases, but a cancelled dialog was
    // already rejected and takes no further action.
    m_finished = true;
    if (m_progressTimer) {
        killTimer(m_progressTimer);
        m_progressTimer = 0;
    }
    if (!m_job || m_cancelled) {
        return;
    }
    const unsigned int code = m_job->result;
    switch (convertrules::outcomeFor(code)) {
    case convertrules::Outcome::Accept:
        m_progressBar->setValue(100);
        // The project enters the recent list only on success, since newProjectFile is named even
        // when the conversion fails.
        NaloScanConfig::addRecentProject(newProjectFile);
        accept();
        break;
    case convertrules::Outcome::Cancelled:
        reject();
        break;
    case convertrules::Outcome::Failed:
        fail();
        break;
    }
}

void ConvertProjectDialog::slotOnClose()
{
    // m_asking stops a second click or Escape from stacking another question on the open one.
    if (m_finished || m_cancelled || m_asking) {
        return;
    }
    m_asking = true;
    QPointer<ConvertProjectDialog> self(this);
    CommonDialog box(1, 3, tr("取消批量导入"), tr("取消后将会保存已导入工程，可在「打开」中继续导入工程"), QString(),
                     tr("继续导入"), tr("取消导入"), this);
    box.setWindowFlag(Qt::Window);
    box.exec();
    if (!self) {
        return;
    }
    m_asking = false;
    // A conversion that ended while the question was open keeps its result.
    if (box.clickResult != 2 || m_finished) {
        return;
    }
    // Set before reject(), so closeEvent lets the dialog go and slotFinished stays silent when the
    // worker ends later. The dialog closes without waiting; the destructor does that.
    m_cancelled = true;
    if (m_job && m_job->converter) {
        m_job->converter->cancel();
    }
    reject();
}

void ConvertProjectDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog would answer Escape with reject() at once, skipping the question.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        slotOnClose();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ConvertProjectDialog::closeEvent(QCloseEvent* event)
{
    // Catches close requests from the window system as well. The event is ignored, and slotOnClose
    // decides whether the dialog really goes.
    if (isVisible() && !m_finished && !m_cancelled) {
        event->ignore();
        slotOnClose();
        return;
    }
    QDialog::closeEvent(event);
}

void ConvertProjectDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_progressTimer && m_job && m_job->converter) {
        const float fraction = m_job->converter->progress();
        // The fraction is cut to whole percent and kept in range: 0.456 shows 45, and 1.2 would
        // show 100.
        m_progressBar->setValue(qBound(0, static_cast<int>(fraction * 100.0f), 100));
        return;
    }
    QDialog::timerEvent(event);
}

void ConvertProjectDialog::paintEvent(QPaintEvent*)
{
    // Draws the panel and shadow that the frameless, translucent window does not get from the
    // system.
    QPainter painter(this);
    paintShadowedPanel(painter, size(), m_shadowWidth, QColor(QStringLiteral("#474747")), 6.0, 8.0);
}
