/*
 * Runs the benchmark thread against a time limit and shows whichever ends first. A grade arrives
 * through onTestFinished and the limit through timerEvent; both lead to showResult, and
 * m_resultShown lets just the first one count. The tester deletes itself after its thread ends, so
 * the dialog holds it in a QPointer and only detaches from it.
 */
#include "PerformanceTestingDlg.h"

#include "LogRecord.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "NlDefaultButton.h"
#include "PerfThresholds.h"
#include "PerformanceTester.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initPerfTestResources()
{
    // Must run before the constructor opens its first resource path; later dialogs of the run skip
    // the registration.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(perftest); });
}

namespace {

constexpr int kWidth = 440;
const QSize kMovieSize(248, 124);

// One animation for every dialog of the run; the application owns it.
QMovie* sharedMovie()
{
    // The QPointer turns null if the application deletes the movie, so no stale pointer is handed
    // out.
    static QPointer<QMovie> movie;
    if (movie.isNull()) {
        movie = new QMovie(QStringLiteral(":/res/gif/performanceTesting.gif"), QByteArray(),
                           QCoreApplication::instance());
    }
    return movie;
}

PerformanceTester* makeTester(const perftest::TesterSetup& setup)
{
    return new PerformanceTester(setup.factor, setup.useGpu, setup.gpuName, setup.gpuIndex);
}

void centreLabel(QLabel* label)
{
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->adjustSize();
}

} // namespace

// The empty factory and the limit of 0 select makeTester and the limit from the rules.
PerformanceTestingDlg::PerformanceTestingDlg(QWidget* parent)
    : PerformanceTestingDlg(parent, TesterFactory(), 0)
{
}

PerformanceTestingDlg::PerformanceTestingDlg(QWidget* parent, TesterFactory factory, int timeLimitMs)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
    , m_factory(factory ? std::move(factory) : TesterFactory(makeTester))
{
    initPerfTestResources();
    setFixedWidth(kWidth);
    setTitle(tr("电脑性能检测"));
    setStyleSheet(QStringLiteral("QLabel#perfTestStatus{color:#FFFFFF;font-size:14px;}"
                                 "QLabel#perfTestEstimate{color:#B3B3B3;font-size:12px;}"));

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(20, 27, 20, 27);
    layout->setSpacing(12);

    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setObjectName(QStringLiteral("perfTestPicture"));
    QMovie* movie = sharedMovie();
    // An earlier dialog stops the shared movie when it shows its result, so it has to be started
    // again here.
    movie->setScaledSize(kMovieSize);
    movie->start();
    m_pictureLabel->setFixedSize(kMovieSize);
    m_pictureLabel->setMovie(movie);
    m_pictureLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    m_okButton = new NlDefaultButton(tr("确定"), this);
    m_okButton->hide();
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);

    m_statusLabel = new QLabel(tr("检测中..."), this);
    m_statusLabel->setObjectName(QStringLiteral("perfTestStatus"));
    centreLabel(m_statusLabel);
    // Its text follows the test that starts below.
    m_estimateLabel = new QLabel(this);
    m_estimateLabel->setObjectName(QStringLiteral("perfTestEstimate"));
    centreLabel(m_estimateLabel);

    layout->addWidget(m_pictureLabel, 0, Qt::AlignHCenter);
    layout->addWidget(m_statusLabel);
    layout->addWidget(m_estimateLabel);
    layout->addWidget(m_okButton, 0, Qt::AlignHCenter);
    setContentLayout(layout);

    // Comes after the labels are made, because startTest writes the estimate into m_estimateLabel.
    // The time limit is started afterwards, so reading the settings does not use it up.
    startTest();
    const bool checkedBefore = NaloScanConfig::getEnvironmentCheckFlag();
    m_timerId = startTimer(timeLimitMs > 0 ? timeLimitMs : perftest::timeLimitMs(checkedBefore), Qt::CoarseTimer);
}

PerformanceTestingDlg::~PerformanceTestingDlg()
{
    stopTester();
}

PerformanceTester* PerformanceTestingDlg::tester() const
{
    return m_tester.data();
}

void PerformanceTestingDlg::startTest()
{
    stopTester();
    QByteArray config;
    NaloScanConfig::readSDKconfigData(QStringLiteral("/config/sdkConfig_win.ini"), config);

    // Stays -1 when the chosen processor is not found; the test still starts and the tester
    // receives that index.
    int index = -1;
    QString name;
    const int mode = NaloScanConfig::getLineCalculateMode1(0);
    if (mode == 1) {
        name = NaloScanConfig::getCurSelectionGPUName(QString());
        GpuInfo gpu;
        if (NaloScanGlobal::findGpu(name, gpu)) {
            index = gpu.index;
        } else {
            NL_WARN << "performance test: graphics processor \"" << name << "\" is not in the supported list";
        }
    }
    const perftest::TesterSetup setup = perftest::testerSetup(mode, name, index);
    // The same limits as the tester reads when its run starts.
    PerfThresholds thresholds;
    QString error;
    PerfThresholds::load(PerfThresholds::defaultPath(), thresholds, error);
    m_estimateLabel->setText(perftest::estimateText(perftest::estimatedSeconds(thresholds, setup.useGpu)));
    m_estimateLabel->adjustSize();
    PerformanceTester* tester = m_factory(setup);
    // Without a tester no grade can come, but the constructor still starts the time limit, so the
    // dialog ends with the time-out result.
    if (tester == nullptr) {
        return;
    }
    m_tester = tester;
    // Handed over before start, so the running thread cannot meet a half-set configuration.
    tester->setConfigData(config);
    // The receiver is the tester itself, so this connection survives stopTester and the object is
    // freed even after the dialog has gone. Queued delivery makes the deletion happen in the
    // thread the tester object belongs to, not in the one that is ending.
    connect(tester, &QThread::finished, tester, &QObject::deleteLater, Qt::QueuedConnection);
    connect(tester, &PerformanceTester::finishTest, this, &PerformanceTestingDlg::onTestFinished);
    tester->start(QThread::InheritPriority);
}

void PerformanceTestingDlg::stopTester()
{
    if (m_tester.isNull()) {
        return;
    }
    // A grade that arrives later must not reach this dialog; the tester
    // ends on its own and deletes itself.
    m_tester->disconnect(this);
    // Only sets a flag for the tester's thread to look at; nothing waits here, so closing the
    // dialog does not block the window.
    m_tester->requestInterruption();
    // Makes a second call harmless: showResult stops the tester first and the destructor calls
    // this again.
    m_tester = nullptr;
}

void PerformanceTestingDlg::onTestFinished(int grade)
{
    NL_INFO << "exitCode: " << grade;
    // A grade already queued when the time limit ended the test is late.
    if (m_resultShown) {
        return;
    }
    // The flag is read before showResult sets it, so a first check is still judged as one: grade 4
    // is stored as 3.
    showResult(perftest::gradeOutcome(NaloScanConfig::getEnvironmentCheckFlag(), grade));
}

void PerformanceTestingDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        NlDialog::timerEvent(event);
        return;
    }
    // A timer from startTimer repeats until it is killed, so it is stopped before anything else.
    stopTimeLimit();
    if (m_resultShown) {
        return;
    }
    NL_INFO << "killTimer";
    showResult(perftest::timeOutOutcome(NaloScanConfig::getEnvironmentCheckFlag()));
}

void PerformanceTestingDlg::stopTimeLimit()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        // Zero means that no timer runs, which lets showResult call this again after timerEvent
        // already has.
        m_timerId = 0;
    }
}

void PerformanceTestingDlg::showResult(const perftest::Outcome& outcome)
{
    stopTester();
    // The limit is for the test; once a result shows, it has no more to do.
    stopTimeLimit();
    m_estimateLabel->hide();
    if (outcome.store) {
        // Both values are written together, and only for an outcome to be stored. After a failed
        // or timed-out first check the flag stays unset, so the next test again gets the longer
        // limit and the lenient grading.
        NaloScanConfig::setEnvironmentCheckFlag(true);
        NaloScanConfig::setEnvironmentCheckResult(outcome.grade);
        m_resultSaved = true;
    } else {
        NL_WARN << "performance test: no result stored (reported " << outcome.grade << ")";
    }
    m_resultShown = true;

    // The label lets go of the movie before the movie is stopped and the result picture takes its
    // place.
    m_pictureLabel->clear();
    sharedMovie()->stop();
    m_pictureLabel->setPixmap(QPixmap(perftest::picture(outcome.shown)));
    m_statusLabel->setText(QCoreApplication::translate("PerformanceTestingDlg", perftest::sentence(outcome.shown)));
    m_pictureLabel->adjustSize();
    m_statusLabel->adjustSize();
    m_okButton->show();
}

bool PerformanceTestingDlg::runModal(QWidget* parent)
{
    PerformanceTestingDlg dialog(parent);
    dialog.exec();
    // The saved flag is asked instead of the result of exec, since the two differ: OK also accepts
    // after a failed run, and the close button may be used after a grade was stored.
    return dialog.isResultSaved();
}
