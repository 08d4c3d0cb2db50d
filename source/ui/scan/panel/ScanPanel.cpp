#include "ScanPanel.h"

#include "IconButton.h"
#include "MainActionIds.h"
#include "PanelNote.h"
#include "ScanManager.h"
#include "ScanPanelRules.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The scan actions the buttons stand for, in button order.
constexpr int kButtonActions[5] = {
    nlaction::ACTION_SCAN_PREVIEW, nlaction::ACTION_SCAN_START, nlaction::ACTION_SCAN_END,
    nlaction::ACTION_SCAN_CANCEL,  nlaction::ACTION_SCAN_CONTINUE,
};

int buttonIndex(int actionId)
{
    for (int i = 0; i < 5; ++i) {
        if (kButtonActions[i] == actionId) {
            return i;
        }
    }
    return -1;
}

} // namespace

ScanPanel::ScanPanel(QWidget* frame, std::weak_ptr<ScanManager> manager, ActionLookup actions)
    : QWidget(frame)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("ScanPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("panelTitle"));
    layout->addWidget(m_title);
    for (int i = 0; i < 5; ++i) {
        m_buttons[i] = new QPushButton(this);
        m_buttons[i]->setObjectName(QStringLiteral("scanButton%1").arg(kButtonActions[i]));
        m_buttons[i]->setMinimumHeight(36);
        layout->addWidget(m_buttons[i]);
        const int id = kButtonActions[i];
        connect(m_buttons[i], &QPushButton::clicked, this, [this, id] {
            if (QAction* a = m_actions ? m_actions(id) : nullptr) {
                a->trigger();
            }
        });
    }
    m_note = panelnote::makeNote(this);
    layout->addWidget(m_note);
    m_autoTurntableButton = new IconButton(QStringLiteral("autoTurntableSet"), QString(), QStringLiteral("#FFFFFF"),
                                           QStringLiteral("#36C3A4"), QStringLiteral("#FFFFFF"), QString(), QString(),
                                           QString(), this);
    m_autoTurntableButton->hide();
    layout->addWidget(m_autoTurntableButton);
    layout->addStretch(1);

    m_settings = scanpanel::normalisedScanSettings({});

    for (int id : kButtonActions) {
        connectAction(id);
    }
    if (QAction* undo = m_actions ? m_actions(nlaction::ACTION_EDIT_UNDO) : nullptr) {
        connect(undo, &QAction::triggered, this, &ScanPanel::slotUndo);
    }

    if (auto shared = manager.lock()) {
        shared->initScanManager(frame);
        ScanDriver driver;
        driver.state = [manager] {
            auto m = manager.lock();
            return m ? m->currentState() : 0;
        };
        driver.switchState = [manager](int step) {
            auto m = manager.lock();
            return m ? m->switchState(step) : false;
        };
        m_driver = std::move(driver);
        connect(shared.get(), &ScanManager::sigScanStateChanged, this, [this](int, int to) { syncToState(to); });
    }
    retranslate();
    syncToState(m_driver.state ? m_driver.state() : 0);
}

ScanPanel::~ScanPanel() = default;

void ScanPanel::setScanDriver(ScanDriver driver)
{
    m_driver = std::move(driver);
    syncToState(m_driver.state ? m_driver.state() : 0);
}

void ScanPanel::connectAction(int id)
{
    QAction* a = m_actions ? m_actions(id) : nullptr;
    if (!a) {
        qWarning() << "ScanPanel: scan action missing:" << id;
        return;
    }
    connect(a, &QAction::triggered, this, [this, id] { onScanAction(id); });
    // Buttons follow their action's enabled state.
    const int index = buttonIndex(id);
    connect(a, &QAction::changed, this, [this, a, index] {
        if (index >= 0) {
            m_buttons[index]->setEnabled(m_buttonsEnabled && a->isEnabled() && m_buttons[index]->property("allowed").toBool());
        }
    });
}

void ScanPanel::onScanAction(int id)
{
    const int state = m_driver.state ? m_driver.state() : 0;
    const int step = scanpanel::stepForAction(id, state);
    qDebug() << "ScanPanel: action" << id << "in state" << state << "step" << step;
    if (step != scanpanel::StepNone && m_driver.switchState) {
        m_driver.switchState(step);
    }
    // A checkable action toggled itself; the scan state decides.
    syncToState(m_driver.state ? m_driver.state() : 0);
}

void ScanPanel::syncToState(int state)
{
    const scanpanel::ButtonStates b = scanpanel::buttonStates(state);
    const bool allowed[5] = {b.preview, b.start, b.end, b.cancel, b.resume};
    for (int i = 0; i < 5; ++i) {
        QAction* a = m_actions ? m_actions(kButtonActions[i]) : nullptr;
        if (a && a->isCheckable()) {
            a->setChecked(scanpanel::actionChecked(kButtonActions[i], state));
        }
        m_buttons[i]->setProperty("allowed", allowed[i]);
        m_buttons[i]->setEnabled(m_buttonsEnabled && allowed[i] && (!a || a->isEnabled()));
    }
    m_buttons[1]->setProperty("scanState", state);
    updateStartText();
}

QPushButton* ScanPanel::scanButton(int actionId) const
{
    const int index = buttonIndex(actionId);
    return index >= 0 ? m_buttons[index] : nullptr;
}

QVariantMap ScanPanel::scanSettings() const
{
    return m_settings;
}

void ScanPanel::applyScanSettings(const QVariantMap& map)
{
    m_settings = scanpanel::normalisedScanSettings(map);
    emit sigModelColor(m_settings.value(QStringLiteral("hasColor")).toBool());
}

void ScanPanel::waitForParamUpdate()
{
    // No parameter job runs in the background yet.
}

bool ScanPanel::isTextureEnabled() const
{
    return m_settings.value(QStringLiteral("hasColor")).toBool();
}

void ScanPanel::setUnPreviewState()
{
    syncToState(0);
}

void ScanPanel::setDisButtonState(bool enabled)
{
    m_buttonsEnabled = enabled;
    syncToState(m_driver.state ? m_driver.state() : 0);
}

void ScanPanel::refreshAfterNewProject()
{
    qDebug() << "ScanPanel::refreshAfterNewProject";
}

void ScanPanel::slotScanTypeChanged()
{
    qDebug() << "ScanPanel::slotScanTypeChanged";
}

void ScanPanel::slotDeleteAct(QString name, std::shared_ptr<void> node)
{
    Q_UNUSED(node);
    qDebug() << "ScanPanel::slotDeleteAct" << name;
}

void ScanPanel::slotUndo()
{
    // Single-shot scanning, which first ends the shot, is not offered yet.
}

void ScanPanel::slotUpdateScanParam()
{
    emit sigParamUpdateEnd();
}

void ScanPanel::slotCameraZoomChanged(float zoom)
{
    Q_UNUSED(zoom);
}

void ScanPanel::slotUpdateGrayFactor(int factor)
{
    Q_UNUSED(factor);
}

void ScanPanel::slotNewFrameworkMarker()
{
    qDebug() << "ScanPanel::slotNewFrameworkMarker";
}

void ScanPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void ScanPanel::retranslate()
{
    m_title->setText(tr("扫描"));
    m_note->setText(tr("扫描参数设置将在此处显示"));
    m_buttons[0]->setText(tr("预览"));
    updateStartText();
    m_buttons[2]->setText(tr("结束扫描"));
    m_buttons[3]->setText(tr("取消扫描"));
    m_buttons[4]->setText(tr("继续"));
    m_autoTurntableButton->setText(tr("自动转台设置"));
}

void ScanPanel::updateStartText()
{
    // The start button also pauses and resumes: its text follows the state.
    const int state = m_buttons[1]->property("scanState").toInt();
    m_buttons[1]->setText(state == 2 ? tr("暂停扫描") : (state == 3 ? tr("继续扫描") : tr("开始扫描")));
}
