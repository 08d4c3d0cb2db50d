/*
 * Asks the user whether to install a firmware update and records the answer. The constructor
 * builds the whole prompt, choosing the second button and the notice above the buttons from the
 * manager's upgrade method; setVersion and setDescription then fill in the details of the offer.
 * Both buttons go through answer, which stores the choice and closes, while a scanner disconnect
 * closes without storing one. exec shows nothing while an upgrade dialog or another prompt holds
 * its showing flag.
 */
#include "OTAUpgradeTipDialog.h"

#include "AppContext.h"
#include "CameraManager.h"
#include "CopyContactButton.h"
#include "FirmwareUpgradeRules.h"
#include "NaloScanGlobal.h"
#include "NlDefaultButton.h"
#include "NlNormalButton.h"
#include "OTAUpgradeProcessDialog.h"
#include "OtaDialogStyle.h"
#include "UpgradeDialogRules.h"
#include "UpgradeManagerQueries.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

// Set by exec and cleared by the destructor of the same dialog, so it outlasts the return of exec.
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
    // Without a device record there is no serial to derive a model name from, so the headline goes
    // without one.
    if (!camera->getOnlineDeviceInfo(info, 0)) {
        return QString();
    }
    return NaloScanGlobal::modelNameFromSerial(QString::fromStdString(nl::ScannerInfo::text(info.serial)));
}

QHBoxLayout* tipRow(int spacing)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}
} // namespace

OTAUpgradeTipLabel::OTAUpgradeTipLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    // Leaves room for the dot, which spans x = 1 to 7, and a gap of 8 pixels before the text.
    setContentsMargins(15, 0, 0, 0);
}

void OTAUpgradeTipLabel::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QLabel::paintEvent opens its own; Qt does not
        // allow two active painters on one widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(156, 156, 156));
        QPen pen(Qt::darkGray);
        // In Qt a pen width of 0 is a cosmetic pen, drawn one pixel wide whatever the scale.
        pen.setWidth(0);
        painter.setPen(pen);
        painter.drawEllipse(1, 8, 6, 6);
    }
    QLabel::paintEvent(event);
}

OTAUpgradeTipDialog::OTAUpgradeTipDialog(QWidget* parent)
    : NlDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    setStyleSheet(otadialogs::styleSheet());
    auto* panel = new QWidget(this);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setFixedWidth(440);

    // Without a scanner record the sentence reads on without a model name.
    auto* headline = new QLabel(
        tr("检测到%1三维扫描仪固件可更新，是否更新到最新版本？").arg(connectedModelName()).simplified(), panel);
    headline->setObjectName(QStringLiteral("firmwareUpgradeTipTitle"));
    headline->setWordWrap(true);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("firmwareUpgradeIcon"));
    icon->setFixedSize(48, 48);
    auto* duration = new OTAUpgradeTipLabel(tr("固件更新预估需要5～10分钟"), panel);
    duration->setWordWrap(true);
    m_versionLabel = new OTAUpgradeTipLabel(tr("可更新固件版本号") + QStringLiteral(": "), panel);
    m_versionLabel->setWordWrap(true);

    auto* facts = new QVBoxLayout();
    facts->setContentsMargins(0, 0, 0, 0);
    facts->setSpacing(0);
    facts->addWidget(duration);
    facts->addSpacing(10);
    facts->addWidget(m_versionLabel);
    facts->addStretch();
    QHBoxLayout* factsRow = tipRow(12);
    factsRow->addWidget(icon, 0, Qt::AlignTop);
    factsRow->addLayout(facts, 1);

    m_description = new QTextEdit(panel);
    m_description->setObjectName(QStringLiteral("OTAUpgradeTipTextEdit"));
    // The size is fixed, so a long description scrolls inside the box instead of stretching the
    // dialog. The width is the panel's 440 less the two 24 pixel margins.
    m_description->setFixedSize(392, 120);
    m_description->setFocusPolicy(Qt::NoFocus);
    m_description->setReadOnly(true);
    m_description->setTextInteractionFlags(Qt::NoTextInteraction);

    auto* upgrade = new NlDefaultButton(panel);
    upgrade->setText(tr("立即更新"));
    connect(upgrade, &QPushButton::clicked, this, [this]() { answer(otarules::Upgrade); });

    // The method is read once, here; a later change in the manager does not alter an open prompt.
    const otadialogs::PromptVariant variant = otadialogs::promptVariant(otadialogs::upgradeManager().upgradeMethod());
    auto* dismiss = new NlNormalButton(panel);
    // The text is looked up at run time, so the translations must hold it under this class's
    // context; otherwise tr returns the source text.
    dismiss->setText(tr(variant.dismissText));
    const int dismissChoice = variant.dismissChoice;
    // The choice is captured by value, because variant is gone by the time the button is clicked.
    connect(dismiss, &QPushButton::clicked, this, [this, dismissChoice]() { answer(dismissChoice); });
    QWidget* notice = nullptr;
    // One notice is shown, never both, and only the warning variant gives the dismiss button its
    // own name and size.
    if (variant.contactRow) {
        notice = buildContactRow(panel);
    } else {
        notice = buildWarningRow(panel);
        dismiss->setObjectName(QStringLiteral("dialogLeftBtn"));
        dismiss->setFixedHeight(32);
        dismiss->setMinimumWidth(112);
    }

    QHBoxLayout* buttons = tipRow(0);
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
    column->addSpacing(variant.gapBeforeButtons);
    column->addLayout(buttons);

    QHBoxLayout* content = tipRow(-1);
    content->addWidget(panel);
    setContentLayout(content);
    setFixedWidth(440);
    setSizeConstraint(QLayout::SetFixedSize);
    setResizable(false);

    // The camera manager reports from its own threads.
    if (CameraManager* camera = appctx::cameraManager()) {
        connect(camera, &CameraManager::sigScannerDisconnect, this, &OTAUpgradeTipDialog::slotDisconnect,
                Qt::QueuedConnection);
    }
}

OTAUpgradeTipDialog::~OTAUpgradeTipDialog()
{
    // A prompt that exec refused never claimed the flag and must not clear it for the one on
    // screen.
    if (m_countsAsShowing) {
        s_showing.store(false);
    }
}

QWidget* OTAUpgradeTipDialog::buildContactRow(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* text = new QLabel(tr("如你多次尝试更新未成功，") + tr("请联系客服") + QStringLiteral(": "), box);
    text->setWordWrap(true);
    QHBoxLayout* row = tipRow(10);
    row->addWidget(new QLabel(otarules::serviceContact(), box));
    row->addWidget(makeCopyContactButton(box, this));
    row->addStretch();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(text);
    column->addLayout(row);
    column->addStretch();
    return box;
}

QWidget* OTAUpgradeTipDialog::buildWarningRow(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* icon = new QLabel(box);
    icon->setObjectName(QStringLiteral("firmwareUpgradeWarningIcon"));
    icon->setFixedSize(24, 24);
    auto* warning = new QLabel(tr("当前固件升级存在不可逆的损坏风险，请慎重更新"), box);
    warning->setObjectName(QStringLiteral("firmwareUpgradeWarningText"));
    warning->setWordWrap(true);
    warning->setFixedWidth(360);
    QHBoxLayout* row = tipRow(0);
    box->setLayout(row);
    row->addWidget(icon);
    row->addSpacing(10);
    row->addWidget(warning);
    row->addStretch();
    return box;
}

void OTAUpgradeTipDialog::answer(int choice)
{
    // Stored before done, so the choice is in place when exec returns. The result 1 is the same
    // for both buttons and for a disconnect; only m_choice tells the buttons apart.
    m_choice = choice;
    done(1);
}

int OTAUpgradeTipDialog::exec()
{
    // Checked before the flag is claimed, so a prompt refused because of a running upgrade does
    // not block later ones.
    if (OTAUpgradeProcessDialog::isShowing()) {
        return 0;
    }
    bool expected = false;
    if (!s_showing.compare_exchange_strong(expected, true)) {
        return 0;
    }
    m_countsAsShowing = true;
    return NlDialog::exec();
}

void OTAUpgradeTipDialog::setVersion(const QString& version)
{
    // Rebuilds the caption with the version, so a second call replaces the first instead of adding
    // to it.
    m_versionLabel->setText(tr("可更新固件版本号") + QStringLiteral(": ") + version);
}

void OTAUpgradeTipDialog::setDescription(const QString& text)
{
    // QTextEdit::setText guesses the format: text that looks like HTML is shown as rich text,
    // other text as plain.
    m_description->setText(text);
}

void OTAUpgradeTipDialog::slotDisconnect()
{
    // Closes without touching m_choice, which keeps the value it had.
    done(1);
}

void OTAUpgradeTipDialog::showEvent(QShowEvent* event)
{
    Q_UNUSED(event);
    QWidget* owner = parentWidget();
    if (!owner) {
        return;
    }
    // Centres the dialog on its parent: in a parent of 1000 by 700, a dialog of 440 by 400 goes to
    // (280, 150), which is then mapped to screen coordinates. A dialog larger than its parent gets
    // a negative offset and overlaps it evenly on both sides.
    const QPoint topLeft((owner->width() - width()) / 2, (owner->height() - height()) / 2);
    move(owner->mapToGlobal(topLeft));
}
