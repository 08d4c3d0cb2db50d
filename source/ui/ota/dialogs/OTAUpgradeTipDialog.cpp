#include "OTAUpgradeTipDialog.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "CopyContactButton.h"
#include "FirmwareUpgradeRules.h"
#include "NaloScanGlobal.h"
#include "NlDefaultButton.h"
#include "NlNormalButton.h"
#include "NlToast.h"
#include "OTAManager.h"
#include "OTAUpgradeProcessDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

std::atomic<bool> OTAUpgradeTipDialog::s_showing{false};

namespace {
// The model name of the connected scanner; empty without one.
QString connectedModelName()
{
    CameraManager* camera = appctx::cameraManager();
    if (!camera) {
        return QString();
    }
    nl::ScannerInfo info;
    if (!camera->getOnlineDeviceInfo(info, 0)) {
        return QString();
    }
    return NaloScanGlobal::modelNameFromSerial(QString::fromStdString(nl::ScannerInfo::text(info.serial)));
}

QLabel* bulletLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("\u2022 ") + text, parent);
    label->setWordWrap(true);
    return label;
}
} // namespace

OTAUpgradeTipDialog::OTAUpgradeTipDialog(QWidget* parent, int upgradeMethod)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    if (upgradeMethod < 0) {
        upgradeMethod = OTAManager::instance()->upgradeMethod();
    }
    auto* panel = new QWidget(this);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setFixedWidth(440);

    // Without a model name the sentence reads on without a gap.
    auto* headline = new QLabel(
        tr("检测到%1三维扫描仪固件可更新，是否更新到最新版本？").arg(connectedModelName()).simplified(), panel);
    headline->setObjectName(QStringLiteral("firmwareUpgradeTipTitle"));
    headline->setWordWrap(true);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("firmwareUpgradeIcon"));
    icon->setFixedSize(48, 48);
    auto* duration = bulletLabel(tr("固件更新预估需要5～10分钟"), panel);
    m_versionLabel = bulletLabel(tr("可更新固件版本号") + QStringLiteral(": "), panel);

    auto* facts = new QVBoxLayout();
    facts->setContentsMargins(0, 0, 0, 0);
    facts->setSpacing(0);
    facts->addWidget(duration);
    facts->addSpacing(10);
    facts->addWidget(m_versionLabel);
    facts->addStretch();
    auto* factsRow = new QHBoxLayout();
    factsRow->setContentsMargins(0, 0, 0, 0);
    factsRow->setSpacing(12);
    factsRow->addWidget(icon, 0, Qt::AlignTop);
    factsRow->addLayout(facts, 1);

    m_description = new QTextEdit(panel);
    m_description->setObjectName(QStringLiteral("OTAUpgradeTipTextEdit"));
    m_description->setFixedSize(392, 120);
    m_description->setFocusPolicy(Qt::NoFocus);
    m_description->setReadOnly(true);
    m_description->setTextInteractionFlags(Qt::NoTextInteraction);

    auto* upgrade = new NlDefaultButton(panel);
    upgrade->setText(tr("立即更新"));
    connect(upgrade, &QPushButton::clicked, this, [this]() {
        m_choice = otarules::Upgrade;
        done(1);
    });

    auto* dismiss = new NlNormalButton(panel);
    QWidget* notice = nullptr;
    const bool contact = otarules::promptHasContactRow(upgradeMethod);
    if (contact) {
        notice = buildContactRow(panel);
        dismiss->setText(tr("忽略"));
        connect(dismiss, &QPushButton::clicked, this, [this]() {
            m_choice = otarules::Ignore;
            done(1);
        });
    } else {
        notice = new QWidget(panel);
        auto* warningIcon = new QLabel(notice);
        warningIcon->setObjectName(QStringLiteral("firmwareUpgradeWarningIcon"));
        warningIcon->setFixedSize(24, 24);
        auto* warning = new QLabel(tr("当前固件升级存在不可逆的损坏风险，请慎重更新"), notice);
        warning->setObjectName(QStringLiteral("firmwareUpgradeWarningText"));
        warning->setWordWrap(true);
        warning->setFixedWidth(360);
        auto* row = new QHBoxLayout(notice);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(warningIcon);
        row->addSpacing(10);
        row->addWidget(warning);
        row->addStretch();
        dismiss->setText(tr("忽略本次版本"));
        dismiss->setObjectName(QStringLiteral("dialogLeftBtn"));
        dismiss->setFixedHeight(32);
        dismiss->setMinimumWidth(112);
        connect(dismiss, &QPushButton::clicked, this, [this]() {
            m_choice = otarules::SkipVersion;
            done(1);
        });
    }

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addStretch();
    buttons->addWidget(dismiss);
    buttons->addSpacing(12);
    buttons->addWidget(upgrade);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 12, 24, 20);
    column->setSpacing(0);
    column->addWidget(headline);
    column->addSpacing(20);
    column->addLayout(factsRow);
    column->addSpacing(20);
    column->addWidget(m_description);
    column->addSpacing(20);
    column->addWidget(notice);
    column->addSpacing(contact ? 32 : 26);
    column->addLayout(buttons);

    auto* content = new QHBoxLayout();
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(panel);
    setContentLayout(content);
    setFixedWidth(440);
    setSizeConstraint(QLayout::SetFixedSize);
    setResizable(false);

    if (CameraManager* camera = appctx::cameraManager()) {
        connect(camera, &CameraManager::sigScannerDisconnect, this, &OTAUpgradeTipDialog::slotDisconnect,
                Qt::QueuedConnection);
    }
}

OTAUpgradeTipDialog::~OTAUpgradeTipDialog()
{
    if (m_countsAsShowing) {
        s_showing.store(false);
    }
}

QWidget* OTAUpgradeTipDialog::buildContactRow(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* text = new QLabel(tr("如你多次尝试更新未成功，") + tr("请联系客服") + QStringLiteral(": "), box);
    text->setWordWrap(true);
    auto* address = new QLabel(otarules::serviceContact(), box);
    auto* copy = makeCopyContactButton(box);
    connect(copy, &QPushButton::clicked, this, [this]() {
        QApplication::clipboard()->setText(otarules::serviceContact());
        NlToast::showToastGlobal(tr("已复制"), this, QCursor::pos(), 2000);
    });
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(address);
    row->addWidget(copy);
    row->addStretch();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(text);
    column->addLayout(row);
    column->addStretch();
    return box;
}

int OTAUpgradeTipDialog::exec()
{
    if (s_showing.load() || OTAUpgradeProcessDialog::isShowing()) {
        return 0;
    }
    s_showing.store(true);
    m_countsAsShowing = true;
    return NlDialog::exec();
}

void OTAUpgradeTipDialog::setVersion(const QString& version)
{
    m_versionLabel->setText(QStringLiteral("\u2022 ") + tr("可更新固件版本号") + QStringLiteral(": ") + version);
}

void OTAUpgradeTipDialog::setDescription(const QString& text)
{
    m_description->setText(text);
}

void OTAUpgradeTipDialog::slotDisconnect()
{
    done(1);
}

void OTAUpgradeTipDialog::showEvent(QShowEvent* event)
{
    Q_UNUSED(event);
    QWidget* owner = parentWidget();
    if (!owner) {
        return;
    }
    const QPoint topLeft((owner->width() - width()) / 2, (owner->height() - height()) / 2);
    move(owner->mapToGlobal(topLeft));
}
