// The connect dialog's widgets, texts and painting.

#include "PartConnectDialog.h"

#include "NlShadowPanel.h"
#include "PartAbleListWidget.h"
#include "PartDialogRules.h"
#include "PartFindListWidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The parent owns the label, and the object name is what a style sheet can select it by. The name
// is read as Latin-1, so it has to stay plain ASCII.
QLabel* namedLabel(const char* objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    return label;
}

QPushButton* namedButton(const char* objectName, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    return button;
}

} // namespace

// Creates the widgets but sets no text on them. retranslate() and setBottomText() use the pointers
// stored here without checking them, so they can only run after this.
void PartConnectDialog::initUi()
{
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(24, 24, 24, 24);
    mainLayout->setSpacing(0);

    m_titleLabel = namedLabel("titleLabel", this);
    auto* closeButton = namedButton("titleCloseBtn", this);
    closeButton->setFixedSize(20, 21);
    // This button and the bottom one both end in closeByRoute(), so the two ways out behave alike.
    connect(closeButton, &QPushButton::clicked, this, &PartConnectDialog::closeByRoute);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(m_titleLabel);
    titleRow->addStretch();
    titleRow->addStretch();
    titleRow->addWidget(closeButton);
    mainLayout->addLayout(titleRow);

    // The position in both name tables is the accessory kind: 0 dual-axis turntable, 1 stabiliser,
    // 2 people turntable. The same index goes to choosePartType() and typeText(), so the tables
    // can't be reordered on their own.
    static const char* const buttonNames[] = {"setTurntableChooseBtn", "setStabilizerChooseBtn",
                                              "setHumantableChooseBtn"};
    static const char* const labelNames[] = {"setTurntableLabel", "setStabilizerLabel", "setHumantableLabel"};
    auto* typeRow = new QHBoxLayout;
    typeRow->setContentsMargins(23, 34, 23, 0);
    typeRow->setSpacing(12);
    for (int type = 0; type < 3; ++type) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        m_chooseButtons[type] = namedButton(buttonNames[type], this);
        // Two columns side by side take 191 + 12 + 191 = 394 pixels, the fixed width of the device
        // lists below. All three together would take 597.
        m_chooseButtons[type]->setFixedSize(191, 140);
        m_chooseLabels[type] = namedLabel(labelNames[type], this);
        m_chooseLabels[type]->setAlignment(Qt::AlignCenter);
        column->addWidget(m_chooseButtons[type], 1, Qt::AlignCenter);
        column->addWidget(m_chooseLabels[type], 1, Qt::AlignCenter);
        typeRow->addLayout(column);
        // The lambda copies type, because the loop variable is gone by the time a click arrives.
        connect(m_chooseButtons[type], &QPushButton::clicked, this, [this, type] { choosePartType(type); });
    }
    mainLayout->addLayout(typeRow);

    m_pages = new QStackedWidget(this);
    m_devicePage = buildDevicePage();
    m_bluetoothOffPage = buildBluetoothOffPage();
    // A stacked widget shows the first page added to it, so the device page stays in front until
    // something switches pages.
    m_pages->addWidget(m_devicePage);
    m_pages->addWidget(m_bluetoothOffPage);
    mainLayout->addWidget(m_pages);

    m_bottomButton = namedButton("partConnectSureBtn", this);
    m_bottomButton->setFixedHeight(32);
    connect(m_bottomButton, &QPushButton::clicked, this, &PartConnectDialog::closeByRoute);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(24, 48, 4, 6);
    bottomRow->addStretch();
    bottomRow->addWidget(m_bottomButton);
    mainLayout->addLayout(bottomRow);
}

// The page is created without a parent; the stacked widget takes ownership when initUi() adds it.
// Its child widgets belong to the page, while the movie belongs to the dialog.
QWidget* PartConnectDialog::buildDevicePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("partConnectStatusWidget"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* known = new QVBoxLayout;
    known->setContentsMargins(24, 14, 0, 0);
    known->setSpacing(5);
    m_myDevicesTip = namedLabel("partConnectMyDevTip", page);
    m_knownList = new PartAbleListWidget(page);
    // With the left margin of 24, the 394 pixels leave another 24 to the right edge of the 442
    // pixel wide outline that paintEvent() draws.
    m_knownList->setFixedSize(394, 118);
    known->addWidget(m_myDevicesTip);
    known->addWidget(m_knownList);
    known->addStretch();
    layout->addLayout(known);

    auto* found = new QVBoxLayout;
    found->setContentsMargins(24, 24, 0, 0);
    found->setSpacing(5);
    auto* header = new QHBoxLayout;
    // The right margin mirrors the left one of the enclosing layout, so in a page 442 pixels wide
    // the refresh controls end where the list below ends.
    header->setContentsMargins(0, 0, 24, 0);
    m_availableTip = namedLabel("partConnectMyDevTip", page);
    m_spinner = namedLabel("partRefreshLabel", page);
    // A label doesn't take ownership of its movie, so the dialog is made the parent and frees it.
    // The movie isn't started here, and its label stays hidden.
    m_movie = new QMovie(QStringLiteral(":/res/gif/loading.gif"), QByteArray(), this);
    m_spinner->setMovie(m_movie);
    m_spinner->hide();
    m_refreshButton = namedButton("partConnectResetButton", page);
    m_refreshButton->setFixedSize(12, 12);
    m_refreshTip = namedLabel("partConnectResetTip", page);
    header->addWidget(m_availableTip);
    header->addStretch();
    header->addWidget(m_spinner);
    header->addWidget(m_refreshButton);
    header->addWidget(m_refreshTip);
    found->addLayout(header);
    m_foundList = new PartFindListWidget(page);
    m_foundList->setFixedSize(394, 168);
    found->addWidget(m_foundList);
    found->addStretch();
    layout->addLayout(found);
    layout->addStretch();

    connect(m_knownList, &PartAbleListWidget::sigDisConnect, this, &PartConnectDialog::slotToDisConnectDev);
    // Connect requests from known rows and from found rows arrive in the same slot, so a change to
    // slotToConnectDev() affects both lists.
    connect(m_knownList, &PartAbleListWidget::sigConnect, this, &PartConnectDialog::slotToConnectDev);
    connect(m_knownList, &PartAbleListWidget::sigDisPart, this, &PartConnectDialog::slotDisPart);
    connect(m_foundList, &PartFindListWidget::sigConnectItem, this, &PartConnectDialog::slotToConnectDev);
    connect(m_refreshButton, &QPushButton::clicked, this, [this] {
        // Without an accessory manager no scan can start, so the click returns before touching the
        // list and the rows on show stay.
        if (!m_partManagement) {
            return;
        }
        // The old rows go before the new scan begins: addPartItem() appends without looking for
        // the identifier, so an accessory found again could otherwise be listed twice.
        m_foundList->clearItems();
        restartScan(true);
        setSpinner(true);
    });
    return page;
}

// Builds the page that asks the user to turn Bluetooth on. Like the device page it has no parent
// until the stacked widget takes it, and its texts come from retranslate().
QWidget* PartConnectDialog::buildBluetoothOffPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("partConnectStatusWidget"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    m_promptIcon = namedLabel("partStatusPromptIcon", page);
    m_promptIcon->setFixedSize(90, 90);
    auto* iconRow = new QHBoxLayout;
    iconRow->addStretch();
    iconRow->addWidget(m_promptIcon);
    iconRow->addStretch();
    layout->addLayout(iconRow);
    layout->addSpacing(24);
    m_prompt = namedLabel("partStatusPrompt", page);
    layout->addWidget(m_prompt, 0, Qt::AlignHCenter);
    layout->addSpacing(32);
    m_refreshStateButton = namedButton("partRefreshBTStatusBtn", page);
    m_refreshStateButton->setFixedSize(112, 32);
    layout->addWidget(m_refreshStateButton, 0, Qt::AlignHCenter);
    layout->addStretch();
    auto* empty = new QHBoxLayout;
    empty->setContentsMargins(24, 0, 24, 32);
    layout->addLayout(empty);
    connect(m_refreshStateButton, &QPushButton::clicked, this, [this] {
        // The state is asked for at the moment of the click. While Bluetooth is still off, or
        // there is no accessory manager, the click changes nothing and this page stays.
        if (m_partManagement && m_partManagement->isBluetoothEnabled()) {
            showScanning();
        }
    });
    return page;
}

// Sets every fixed text again, so it serves both the first fill and a language change. The bottom
// button is left to setBottomText(), because its width depends on its text.
void PartConnectDialog::retranslate()
{
    m_titleLabel->setText(tr("配件"));
    for (int type = 0; type < 3; ++type) {
        // typeText() returns the Chinese source text marked for the context "PartConnectDialog",
        // which is the context tr() looks in here. Calling this from another class would miss the
        // translations.
        m_chooseLabels[type]->setText(tr(partdialog::typeText(type)));
    }
    m_myDevicesTip->setText(tr("我的设备"));
    m_availableTip->setText(tr("可用设备"));
    m_refreshTip->setText(tr("刷新"));
    m_prompt->setText(tr("蓝牙未打开，请前往设置中开启蓝牙"));
    m_refreshStateButton->setText(tr("刷新状态"));
}

void PartConnectDialog::setBottomText(const QString& text)
{
    m_bottomButton->setText(text);
    // Polishing applies the style sheet's font to the button first. Without it, a button not yet
    // shown could be measured in its default font and get the wrong width.
    m_bottomButton->ensurePolished();
    const int textWidth = m_bottomButton->fontMetrics().horizontalAdvance(text);
    m_bottomButton->setFixedWidth(partdialog::bottomButtonWidth(textWidth));
}

void PartConnectDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The new text has its own width, so it goes through setBottomText(), which measures it
        // and sizes the button again.
        setBottomText(tr("结束"));
    }
    QDialog::changeEvent(event);
}

void PartConnectDialog::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    // The panel is painted first, since its fill would cover an outline drawn before it.
    paintShadowedPanel(painter, size(), 6, QColor(QStringLiteral("#474747")), 4, 4);
    // Clears any brush the panel painting left behind; drawRoundedRect() would otherwise fill the
    // outlined area as well.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(QStringLiteral("#565656")), 1));
    // The outline is in fixed window coordinates, from (24, 64) to (466, 654). It doesn't follow
    // the layouts, so a change of margins or widget sizes has to be matched here by hand.
    painter.drawRoundedRect(QRectF(24, 64, 442, 590), 4, 4);
}
