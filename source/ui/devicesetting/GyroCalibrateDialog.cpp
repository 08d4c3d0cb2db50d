#include "GyroCalibrateDialog.h"

#include "AppContext.h"
#include "CameraManagerGyroDevice.h"
#include "LogRecord.h"
#include "NlDefaultButton.h"
#include "NlNormalButton.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using gyrorules::Step;

namespace {
bool s_running = false;

std::shared_ptr<GyroCalibrationDevice> applicationDevice()
{
    if (CameraManager* camera = appctx::cameraManager()) {
        return std::make_shared<CameraManagerGyroDevice>(*camera);
    }
    return nullptr;
}
} // namespace

GyroCalibrateDialog::GyroCalibrateDialog(int modelIndex, QWidget* parent,
                                         std::shared_ptr<GyroCalibrationDevice> device)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
    , m_modelIndex(modelIndex)
    , m_device(device ? std::move(device) : applicationDevice())
    , m_pollTimer(new QTimer(this))
{
    s_running = true;
    // Closed while a plane calibrates: the scanner is told to stop.
    connect(this, &QDialog::finished, this, [this]() {
        s_running = false;
        m_pollTimer->stop();
        if (gyrorules::isRunning(m_step) && m_device) {
            m_device->stopCalibration();
            setStep(Step::Failed);
        }
    });

    m_phaseLabel = new QLabel(this);
    m_phaseLabel->setObjectName(QStringLiteral("gyroPhaseLabel"));
    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName(QStringLiteral("gyroCalibrateDescLabel"));
    m_textLabel->setWordWrap(true);
    m_textLabel->setMinimumHeight(60);
    m_startButton = new NlDefaultButton(this);
    m_closeButton = new NlNormalButton(this);
    connect(m_startButton, &QPushButton::clicked, this, &GyroCalibrateDialog::slotStart);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(m_closeButton);
    buttons->addSpacing(12);
    buttons->addWidget(m_startButton);
    auto* content = new QVBoxLayout();
    content->setContentsMargins(24, 16, 24, 20);
    content->setSpacing(12);
    content->addWidget(m_phaseLabel);
    content->addWidget(m_textLabel);
    content->addSpacing(12);
    content->addLayout(buttons);
    setContentLayout(content);
    setFixedWidth(440);
    setResizable(false);
    // The texts of this dialog on its dark panel.
    setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; font-size: 14px; background: transparent; }"));

    m_pollTimer->setInterval(1000);
    connect(m_pollTimer, &QTimer::timeout, this, &GyroCalibrateDialog::poll);
    setStep(m_device && m_device->isSupported() ? Step::VerticalReady : Step::Unavailable);
}

GyroCalibrateDialog::~GyroCalibrateDialog()
{
    m_pollTimer->stop();
    if (gyrorules::isRunning(m_step) && m_device) {
        m_device->stopCalibration();
    }
    s_running = false;
}

bool GyroCalibrateDialog::isRunning()
{
    return s_running;
}

void GyroCalibrateDialog::setPollInterval(int ms)
{
    m_pollTimer->setInterval(ms);
}

void GyroCalibrateDialog::slotStart()
{
    if (!gyrorules::canStart(m_step) || !m_device) {
        return;
    }
    const int plane = gyrorules::planeOf(m_step);
    const std::int32_t code = m_device->startCalibration(plane);
    if (code != 0) {
        NL_WARN << "gyro calibration of plane " << plane << " did not start: " << code;
        setStep(Step::Failed);
        return;
    }
    NL_INFO << "gyro calibration of plane " << plane << " started";
    setStep(gyrorules::started(m_step));
    m_pollTimer->start();
}

void GyroCalibrateDialog::poll()
{
    if (!gyrorules::isRunning(m_step)) {
        m_pollTimer->stop();
        return;
    }
    const int plane = gyrorules::planeOf(m_step);
    int state = 0;
    const std::int32_t code = m_device->calibrationState(plane, state);
    if (code != 0) {
        NL_WARN << "gyro calibration state of plane " << plane << " unreadable: " << code;
        m_pollTimer->stop();
        setStep(Step::Failed);
        return;
    }
    if (state != 1) {
        return;
    }
    m_pollTimer->stop();
    const Step next = gyrorules::planeDone(m_step);
    if (next == Step::Finished) {
        const auto now = static_cast<unsigned int>(QDateTime::currentSecsSinceEpoch());
        if (const std::int32_t written = m_device->setCalibrationDate(now)) {
            NL_WARN << "gyro calibration date not written: " << written;
            setStep(Step::Failed);
            return;
        }
        NL_INFO << "gyro calibration finished";
    }
    setStep(next);
}

void GyroCalibrateDialog::setStep(Step step)
{
    m_step = step;
    retranslate();
}

void GyroCalibrateDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    NlDialog::changeEvent(event);
}

void GyroCalibrateDialog::retranslate()
{
    setTitle(tr("陀螺仪校准"));
    QString phase;
    QString text;
    switch (m_step) {
    case Step::VerticalReady:
        phase = tr("垂直校准");
        text = tr("请竖直握持扫描仪，点击开始校准后匀速旋转扫描仪一周。");
        break;
    case Step::VerticalRunning:
        phase = tr("垂直校准");
        text = tr("校准中，请匀速旋转扫描仪一周...");
        break;
    case Step::HorizontalReady:
        phase = tr("水平校准");
        text = tr("请水平握持扫描仪，点击开始校准后匀速旋转扫描仪一周。");
        break;
    case Step::HorizontalRunning:
        phase = tr("水平校准");
        text = tr("校准中，请匀速旋转扫描仪一周...");
        break;
    case Step::Finished:
        phase = tr("校准完成");
        text = tr("陀螺仪校准已完成。");
        break;
    case Step::Failed:
        phase = tr("校准失败");
        text = tr("陀螺仪校准失败，请重新连接扫描仪后再试。");
        break;
    case Step::Unavailable:
        phase = tr("无法校准");
        text = tr("当前扫描仪不支持陀螺仪校准，或扫描仪未连接。");
        break;
    }
    m_phaseLabel->setText(phase);
    m_textLabel->setText(text);
    m_startButton->setText(tr("开始校准"));
    m_startButton->setVisible(gyrorules::canStart(m_step));
    m_closeButton->setText(m_step == Step::Finished ? tr("完成") : tr("关闭"));
    m_closeButton->setEnabled(!gyrorules::isRunning(m_step));
}
