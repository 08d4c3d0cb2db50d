/*
 * Keeps a vertical strip of scan buttons in step with the main window's scan actions. A click
 * triggers an action, and the action's changed signal then updates the button, so the state is
 * held by the action and not by the button. The kind of scan is held here instead:
 * m_activeScanAction flips when the switch action fires, not when a menu entry is picked. The
 * continue button also depends on the pattern and colour choice last given to
 * updateScanSettingsUI. initUi has to run before initConnections, which connects the buttons it
 * creates.
 */
#include "ScanSimpleWidget.h"

#include "AppContext.h"
#include "ComboBoxButton.h"
#include "MainActionIds.h"
#include "NlIconMenu.h"
#include "ScanPanelLook.h"
#include "ScanPanelRules.h"
#include "SwitchButton.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

constexpr int kStripButtonSide = 44;
// The sum of the control part and the arrow part: 52 + 18 = 70.
constexpr int kStripComboHeight = 70;
constexpr int kStripCtrlHeight = 52;
constexpr int kStripArrowHeight = 18;
constexpr int kStripIconSide = 28;
constexpr int kStripEntryHeight = 36;

QString stripIcon(const char* name)
{
    return QStringLiteral(":/res/icon/button/") + QLatin1String(name);
}

ComboBoxButton* makeStripScanButton(QWidget* parent)
{
    auto* button = new ComboBoxButton(1, parent);
    button->setFixedSize(kStripButtonSide, kStripComboHeight);
    button->setCtrlSize(kStripButtonSide, kStripCtrlHeight);
    button->setComboSize(kStripButtonSide, kStripArrowHeight);
    button->setCtrlIconSize(QSize(kStripIconSide, kStripIconSide));
    return button;
}

SwitchButton* makeStripSwitch(const char* name, QWidget* parent)
{
    auto* button = new SwitchButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(kStripButtonSide, kStripButtonSide);
    button->setChoose(false);
    return button;
}

} // namespace

ScanSimpleWidget::ScanSimpleWidget(QWidget* parent, ActionLookup actions)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    initUi();
    initConnections();
}

ScanSimpleWidget::~ScanSimpleWidget()
{
    qDebug() << "~ScanSimpleWidget end";
}

QAction* ScanSimpleWidget::action(int id) const
{
    return m_actions ? m_actions(id) : appctx::mainAction(id);
}

void ScanSimpleWidget::trigger(int id) const
{
    if (QAction* a = action(id)) {
        // A checkable action also toggles its checked state here, and the changed signal from that
        // updates the button. An id without an action is ignored.
        a->activate(QAction::Trigger);
    }
}

void ScanSimpleWidget::initUi()
{
    m_serialButton = new QPushButton(this);
    m_serialButton->setObjectName(QStringLiteral("SerialScanBtn"));
    m_singleShotButton = new QPushButton(this);
    m_singleShotButton->setObjectName(QStringLiteral("SingleShotScanBtn"));
    for (QPushButton* entry : {m_serialButton, m_singleShotButton}) {
        entry->setFixedHeight(kStripEntryHeight);
        // The entry buttons only draw the menu rows. Mouse events pass through them to the menu,
        // which then emits triggered with the widget action; otherwise the button would take the
        // click and no kind would be chosen.
        entry->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_serialAction = new QWidgetAction(this);
    m_serialAction->setDefaultWidget(m_serialButton);
    m_singleShotAction = new QWidgetAction(this);
    m_singleShotAction->setDefaultWidget(m_singleShotButton);
    // Continuous scanning is the kind at the start. This must be set before updateScanBtnIcons
    // reads it below.
    m_activeScanAction = m_serialAction;

    initScanMenu();

    // The buttons start disabled or hidden because the connections react to QAction::changed and
    // do not read the action's state when they are made.
    m_preview = makeStripSwitch("sideScanPreviewBtn", this);
    m_preview->setEnabled(false);
    m_start = makeStripScanButton(this);
    m_start->setEnable(false);
    m_continue = makeStripScanButton(this);
    m_continue->setEnable(false);
    m_continue->hide();
    m_end = makeStripSwitch("sideScanpEndBtn", this);
    m_end->setEnabled(false);
    m_cancel = makeStripSwitch("sideScanCancelBtn", this);
    m_cancel->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // The order of this list is the order from top to bottom. Hidden widgets take no room in the
    // layout, so the strip closes up around them.
    for (QWidget* w : std::initializer_list<QWidget*>{m_preview, m_cancel, m_start, m_continue, m_end}) {
        layout->addWidget(w, 0, Qt::AlignCenter);
    }

    retranslateUi();
    m_preview->setChoose(false);
    updateScanBtnIcons();
}

void ScanSimpleWidget::initScanMenu()
{
    m_scanMenu = new NlIconMenu(this);
    m_scanMenu->addWidgetAction(m_serialAction);
    m_scanMenu->addWidgetAction(m_singleShotAction);
    m_scanMenu->setWindowFlags(m_scanMenu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // On Windows a translucent top-level window also needs the frameless flag set above.
    m_scanMenu->setAttribute(Qt::WA_TranslucentBackground);
    connect(m_scanMenu, &QMenu::triggered, this, &ScanSimpleWidget::slotScanMenuTriggered);
}

void ScanSimpleWidget::initConnections()
{
    // A switch button triggers its action and mirrors its states (the end
    // button stays shown whatever the action's visibility).
    const auto mirror = [this](SwitchButton* button, int id, bool followVisible) {
        connect(button, &QPushButton::clicked, this, [this, id] { trigger(id); });
        if (QAction* a = action(id)) {
            // The button is the context of the connection, so the lambda cannot run after the
            // button is gone. The signal does not say what changed, so the states are read afresh.
            connect(a, &QAction::changed, button, [button, a, followVisible] {
                if (followVisible) {
                    button->setVisible(a->isVisible());
                }
                button->setEnabled(a->isEnabled());
                button->setChoose(a->isChecked());
            });
        }
    };
    mirror(m_preview, nlaction::ACTION_SCAN_PREVIEW, true);
    mirror(m_cancel, nlaction::ACTION_SCAN_CANCEL, true);
    mirror(m_end, nlaction::ACTION_SCAN_END, false);
    connect(m_start, &ComboBoxButton::sigCtrlBtnClicked, this, &ScanSimpleWidget::slotStartScanBtnClicked);
    connect(m_start, &ComboBoxButton::sigArrowBtnClicked, this, &ScanSimpleWidget::slotScanBtnArrowClicked);
    if (QAction* a = action(nlaction::ACTION_SCAN_START)) {
        connect(a, &QAction::changed, this, &ScanSimpleWidget::slotStartScanActionChanged);
    }
    if (QAction* a = action(nlaction::ACTION_SCAN_CONTINUE)) {
        connect(a, &QAction::changed, this, &ScanSimpleWidget::slotContinueScanActionChanged);
    }
    connect(m_continue, &ComboBoxButton::sigCtrlBtnClicked, this, &ScanSimpleWidget::slotContinueScanBtnClicked);
    connect(m_continue, &ComboBoxButton::sigArrowBtnClicked, this, &ScanSimpleWidget::slotScanBtnArrowClicked);
    if (QAction* a = action(nlaction::ACTION_SCAN_SWITCH)) {
        connect(a, &QAction::triggered, this, &ScanSimpleWidget::slotScanSwitchActionTriggered);
    }
}

void ScanSimpleWidget::retranslateUi()
{
    m_serialButton->setText(tr("连续扫描"));
    m_singleShotButton->setText(tr("拍照扫描"));
    m_continue->setComboToolTip(tr("切换扫描模式"));
}

void ScanSimpleWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
    }
    QWidget::changeEvent(event);
}

void ScanSimpleWidget::slotStartScanBtnClicked()
{
    // Both kinds start through the same action; the kind is not passed along here.
    if (m_activeScanAction == m_serialAction || m_activeScanAction == m_singleShotAction) {
        trigger(nlaction::ACTION_SCAN_START);
    }
}

void ScanSimpleWidget::slotStartScanActionChanged()
{
    QAction* a = action(nlaction::ACTION_SCAN_START);
    if (a == nullptr) {
        return;
    }
    // Must come before updateScanBtnIcons, which reads this property to choose between the scan
    // and the pause icon. In the other order the icon would lag one change behind.
    m_start->setProperty("isChecked", a->isChecked());
    updateScanBtnIcons();
    m_start->setVisible(a->isVisible());
    m_start->setEnable(a->isEnabled());
}

void ScanSimpleWidget::slotContinueScanBtnClicked()
{
    trigger(nlaction::ACTION_SCAN_CONTINUE);
}

void ScanSimpleWidget::slotContinueScanActionChanged()
{
    QAction* a = action(nlaction::ACTION_SCAN_CONTINUE);
    if (a == nullptr) {
        return;
    }
    updateScanBtnIcons();
    m_continue->setVisible(a->isVisible());
    updateContinueEnabled();
}

// Called when the action changes and when the scan settings change, so neither source can enable
// the button against the other's condition. A missing action counts as disabled.
void ScanSimpleWidget::updateContinueEnabled()
{
    QAction* a = action(nlaction::ACTION_SCAN_CONTINUE);
    const bool actionEnabled = a != nullptr && a->isEnabled();
    m_continue->setEnable(scanpanel::continueButtonEnabled(actionEnabled, m_colorScan, m_scanPattern));
}

void ScanSimpleWidget::slotScanBtnArrowClicked(QPoint pos)
{
    // The menu is built anew for each opening. The two entries were created with this widget as
    // parent and are used again; the triggered connection went with the old menu, so initScanMenu
    // makes it again.
    delete m_scanMenu;
    initScanMenu();
    // Centres the menu on pos, which must be in screen coordinates: x 500 with a menu 120 wide
    // puts its left edge at 440. exec blocks until the menu closes.
    m_scanMenu->exec(QPoint(pos.x() - m_scanMenu->sizeHint().width() / 2, pos.y()));
}

void ScanSimpleWidget::slotScanMenuTriggered(QAction* chosen)
{
    // The switch is a toggle, so passing on a choice of the current kind would select the other
    // one.
    if (chosen == m_activeScanAction) {
        return;
    }
    if (QAction* a = action(nlaction::ACTION_SCAN_SWITCH)) {
        // Emitting the signal directly leaves the action's own checked state as it is. The kind
        // changes when the same signal reaches slotScanSwitchActionTriggered.
        emit a->triggered(false);
    }
}

void ScanSimpleWidget::slotScanSwitchActionTriggered()
{
    m_activeScanAction = m_activeScanAction == m_serialAction ? static_cast<QAction*>(m_singleShotAction)
                                                              : static_cast<QAction*>(m_serialAction);
    updateScanBtnIcons();
}

void ScanSimpleWidget::updateScanBtnIcons()
{
    const QIcon scan(stripIcon("icon_edit_scan_sel.svg"));
    const QIcon scanOff(stripIcon("icon_edit_scan_disable.svg"));
    // The single-shot kind goes before the checked state: the photo icon stays even while the
    // start action is checked. The pause icon appears for continuous scanning only, and only on
    // the start button.
    if (m_activeScanAction == m_singleShotAction) {
        const QIcon photo(stripIcon("icon_edit_photo_sel.svg"));
        const QIcon photoOff(stripIcon("icon_edit_photo_disable.svg"));
        m_start->setCtrlIcons(photo, photoOff);
        m_continue->setCtrlIcons(photo, photoOff);
    } else if (m_start->property("isChecked").toBool()) {
        m_start->setCtrlIcons(QIcon(stripIcon("icon_edit_pause_normal.svg")), QIcon(stripIcon("icon_edit_pause_disable.svg")));
        m_continue->setCtrlIcons(scan, scanOff);
    } else {
        m_start->setCtrlIcons(scan, scanOff);
        m_continue->setCtrlIcons(scan, scanOff);
    }
    // Qt evaluates property selectors of a style sheet when a widget is polished, so a new
    // isChecked value would not show without this.
    scanpanel::repolish(m_start);
}

void ScanSimpleWidget::updateScanSettingsUI(int scanPattern, bool colorScan)
{
    const bool fullField = scanPattern == 0;
    m_start->setCombination(fullField);
    m_continue->setCombination(fullField);
    m_continue->setCtrlSize(kStripButtonSide, fullField ? 52 : 44);
    m_start->setCtrlSize(kStripButtonSide, fullField ? 50 : 44);
    // Kept so that a later change of the continue action is judged by the same settings. Both must
    // be stored before updateContinueEnabled reads them.
    m_scanPattern = scanPattern;
    m_colorScan = colorScan;
    updateContinueEnabled();
}
