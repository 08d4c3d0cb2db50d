// The dialog's widgets: frame, page stacks and pages, mode texts, the
// re-translation and the painted body with its shadow.
#include "ConnectPhoneDialog.h"

#include "CommonDialog.h"
#include "IconButton.h"
#include "NlNormalButton.h"
#include "PairingCodeBoxes.h"
#include "PairingNoticeGate.h"
#include "WidgetTitleBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initPairingDialogResources()
{
    // Registers the resource collection by hand, which Qt needs when compiled resources sit in a
    // static library and nothing else refers to them.
    Q_INIT_RESOURCE(quendapairingdialog);
}

namespace {

// The look of the dialog's named parts, on the dark body.
const char* const kDialogStyle = R"(
QLabel#connectPhoneTitle { color: #FFFFFF; font-size: 28px; background-color: #474747; }
QLabel#connectPhoneTitleTip, QLabel#connectPhoneHelpTopTip { color: #FFFFFF; font-size: 14px; background-color: #474747; }
QLabel#connectPhoneHelpBottomTip { color: #c2c2c2; font-size: 12px; background-color: #474747; }
QLabel#connectPhoneSendTip { color: #FFFFFF; font-size: 16px; background-color: #474747; }
QLabel#connectPhoneProcessTip { color: #c2c2c2; font-size: 12px; background-color: #474747; }
QLabel#connectPhoneQrSwitchTip { color: #c2c2c2; font-size: 12px; background: transparent; }
QProgressBar#connectPhoneProcessBar { background-color: #7F7F7F; border: none; border-radius: 2px; }
QProgressBar#connectPhoneProcessBar::chunk { background-color: #FF5557; border-radius: 2px; }
QPushButton#connectPhoneRcodeBtn { border: 1px solid #c2c2c2; border-radius: 4px;
    image: url(:/res/icon/tip/qrcode_switch.png); background: transparent; }
QPushButton#connectPhoneCaptchaBtn { border: 1px solid #c2c2c2; border-radius: 4px;
    image: url(:/res/icon/tip/captcha_switch.png); background: transparent; }
QPushButton#connectPhoneRcodeBtn:hover, QPushButton#connectPhoneRcodeBtn:pressed,
QPushButton#connectPhoneCaptchaBtn:hover, QPushButton#connectPhoneCaptchaBtn:pressed { border-color: #FF5557; }
QLabel#connectPhoneOverIcon { border-image: url(:/res/icon/tip/transfer_success.png); }
QPushButton#connectPhoneFailedBtn { background-color: #FF5557; color: #FFFFFF; font-size: 14px; border: none;
    border-radius: 4px; }
QPushButton#connectPhoneFailedBtn:hover { background-color: #FF383A; }
QPushButton#connectPhoneFailedBtn:pressed { background-color: #ED2325; }
QLabel#WaitingLabel { background: transparent; }
)";

// A page without a background of its own, so that the body drawn in paintEvent shows through.
QWidget* transparentPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setAttribute(Qt::WA_TranslucentBackground);
    page->setContentsMargins(0, 0, 0, 0);
    return page;
}

// The layout is created without a parent; the caller must add it to another layout, which then
// takes ownership.
QHBoxLayout* row(int top = 0, int bottom = 0)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, top, 0, bottom);
    layout->setSpacing(0);
    return layout;
}

// Equal stretches on both sides keep the widget centred at whatever width the row gets.
QHBoxLayout* centredRow(QWidget* widget, int top = 0, int bottom = 0)
{
    QHBoxLayout* layout = row(top, bottom);
    layout->addStretch();
    layout->addWidget(widget);
    layout->addStretch();
    return layout;
}

// The object name is what the selectors in kDialogStyle match. A name changed here but not there
// leaves the label unstyled.
QLabel* namedLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

// Builds the whole widget tree once: frame, the two outer pages, then the five inner pages inside
// the main page. retranslateUi has to come last, since it uses the labels, buttons and stacks
// without checking them for null.
void ConnectPhoneDialog::initUi()
{
    initPairingDialogResources();
    setStyleSheet(QString::fromLatin1(kDialogStyle));
    // Used twice, for the QR page and the code page. Each button is also recorded in
    // m_refreshButtons so that retranslateUi can reach both.
    const auto makeRefreshButton = [this](QWidget* parent) {
        auto* button = new IconButton(QStringLiteral("refreshQRCode"), tr("刷新"), QStringLiteral("#CCCCCC"),
                                      QStringLiteral("#FFFFFF"), QStringLiteral("#FFFFFF"),
                                      QStringLiteral(":/res/icon/button/refresh_default.png"),
                                      QStringLiteral(":/res/icon/button/refresh_hover.png"),
                                      QStringLiteral(":/res/icon/button/refresh_hover.png"), parent, true);
        button->setObjectName(QStringLiteral("startSetBtn"));
        button->setFontSize(14);
        button->setIconSize(20);
        button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        m_refreshButtons << button;
        connect(button, &IconButton::sigClicked, this, [this] {
            // The mark is set before the new code is requested, so it already stands when the
            // servers change over. The gate clears it again when it lets a begin notice through.
            PairingNoticeGate::instance().markCodeRefreshed();
            refreshVerifyCode();
        });
        return button;
    };

    m_mainLayout = new QVBoxLayout(this);
    // One pixel more than m_shadowWidth (6), which keeps the children inside the painted body and
    // off the shadow. Change the two together.
    m_mainLayout->setContentsMargins(7, 7, 7, 7);
    m_mainLayout->setSpacing(0);

    m_titleBar = new WidgetTitleBar(this, false, false);
    // The QWidget selector also matches the title bar's child widgets, so they take the body's
    // colour too.
    m_titleBar->setStyleSheet(QStringLiteral("QWidget{ background-color: #474747; }"));
    m_titleBar->setMaxBtnHidden(true);
    m_titleBar->setHideBtnHidden(true);
    // Goes through close(), so the title bar's button ends up in closeEvent like other ways of
    // closing the window.
    connect(m_titleBar, &WidgetTitleBar::sigClose, this, &QWidget::close);
    m_mainLayout->addWidget(m_titleBar);

    m_outerPages = new QStackedLayout;
    m_mainLayout->addLayout(m_outerPages);

    // Main page: title, tip, the inner pages, help texts.
    QWidget* mainPage = transparentPage(this);
    auto* mainBox = new QVBoxLayout(mainPage);
    mainBox->setContentsMargins(0, 0, 0, 0);
    m_titleLabel = namedLabel(mainPage, "connectPhoneTitle");
    mainBox->addLayout(centredRow(m_titleLabel, 20));
    m_tipLabel = namedLabel(mainPage, "connectPhoneTitleTip");
    m_tipLabel->setAlignment(Qt::AlignCenter);
    // With a fixed width and word wrap, a longer translation grows downwards instead of widening
    // the dialog; applyPage and retranslateUi then call adjustSize to make room.
    m_tipLabel->setFixedWidth(600);
    m_tipLabel->setWordWrap(true);
    QHBoxLayout* tipRow = centredRow(m_tipLabel, 5);
    tipRow->setAlignment(Qt::AlignCenter);
    mainBox->addLayout(tipRow);
    m_innerPages = new QStackedLayout;
    mainBox->addLayout(m_innerPages);
    mainBox->addStretch();
    auto* separator = new QLabel(mainPage);
    separator->setFixedSize(504, 1);
    separator->setStyleSheet(QStringLiteral("QLabel{ background-color: #585858; }"));
    mainBox->addLayout(centredRow(separator, 0, 12));
    m_helpTopLabel = namedLabel(mainPage, "connectPhoneHelpTopTip");
    m_helpBottomLabel = namedLabel(mainPage, "connectPhoneHelpBottomTip");
    for (QLabel* help : {m_helpTopLabel, m_helpBottomLabel}) {
        help->setFixedWidth(500);
        help->setWordWrap(true);
        help->setAlignment(Qt::AlignCenter);
    }
    mainBox->addLayout(centredRow(m_helpTopLabel, 0, 8));
    mainBox->addLayout(centredRow(m_helpBottomLabel, 0, 18));

    // QR page.
    QWidget* qrPage = transparentPage(this);
    auto* qrRow = new QHBoxLayout(qrPage);
    auto* qrColumn = new QVBoxLayout;
    m_qrLabel = new QLabel(qrPage);
    m_qrLabel->setFixedSize(300, 300);
    m_qrLabel->setAlignment(Qt::AlignCenter);
    m_qrLabel->setStyleSheet(QStringLiteral("QLabel{background:white;border-radius:8px;}"));
    qrColumn->addWidget(m_qrLabel, 0, Qt::AlignHCenter);
    qrColumn->addWidget(makeRefreshButton(qrPage), 0, Qt::AlignHCenter);
    qrRow->addLayout(qrColumn);
    auto* codeButton = new QPushButton(qrPage);
    codeButton->setObjectName(QStringLiteral("connectPhoneCaptchaBtn"));
    // Placed by coordinates within the page and not by a layout, so it stays put when the page is
    // resized. The button's centre is 556 + 24 = 580, the same as its caption's, 500 + 80; the
    // caption starts 6 pixels below the button's lower edge at 214.
    codeButton->setGeometry(556, 166, 48, 48);
    connect(codeButton, &QPushButton::clicked, this, [this] { applyPage(pairingdialog::PageSwitch::ToCode); });
    auto* codeText = namedLabel(qrPage, "connectPhoneQrSwitchTip");
    m_toCodeText = codeText;
    codeText->setText(tr("使用验证码"));
    codeText->setAttribute(Qt::WA_TranslucentBackground);
    codeText->setGeometry(500, 220, 160, 40);
    codeText->setWordWrap(true);
    codeText->setContentsMargins(0, 0, 0, 0);
    codeText->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    // The order of adding gives the indexes: main page 0, QR page 1, as OuterPage expects.
    m_outerPages->addWidget(mainPage);
    m_outerPages->addWidget(qrPage);

    // Code page.
    m_codePage = transparentPage(mainPage);
    auto* codeBox = new QVBoxLayout(m_codePage);
    codeBox->setSpacing(0);
    codeBox->setContentsMargins(0, 0, 0, 0);
    codeBox->addSpacing(47);
    m_codeBoxes = new PairingCodeBoxes(m_codePage);
    m_codeBoxes->setAttribute(Qt::WA_TranslucentBackground);
    m_codeBoxes->setFixedHeight(66);
    // The digit spacing is adjusted from outside through the boxes' own layout. Should that layout
    // be of another type, the cast gives null and the spacing stays as it was.
    if (auto* digits = qobject_cast<QHBoxLayout*>(m_codeBoxes->layout())) {
        digits->setSpacing(24);
    }
    codeBox->addWidget(m_codeBoxes);
    auto* refreshRow = row(24);
    refreshRow->addStretch();
    refreshRow->addWidget(makeRefreshButton(m_codePage));
    refreshRow->addStretch();
    codeBox->addLayout(refreshRow);
    codeBox->addStretch();
    auto* qrButton = new QPushButton(m_codePage);
    qrButton->setObjectName(QStringLiteral("connectPhoneRcodeBtn"));
    // Also outside the layout, beside the code boxes. Its centre is 522 + 24 = 546 and its
    // caption's is 470 + 75 = 545, so moving one means moving the other.
    qrButton->setGeometry(522, 67, 48, 48);
    connect(qrButton, &QPushButton::clicked, this, [this] { applyPage(pairingdialog::PageSwitch::ToQr); });
    auto* qrText = namedLabel(m_codePage, "connectPhoneQrSwitchTip");
    m_toQrText = qrText;
    qrText->setText(tr("使用二维码"));
    qrText->setAttribute(Qt::WA_TranslucentBackground);
    qrText->setGeometry(470, 120, 150, 18);
    qrText->setContentsMargins(0, 0, 0, 0);
    qrText->setAlignment(Qt::AlignCenter);

    // Receiving page.
    m_receivingPage = transparentPage(mainPage);
    m_receivingPage->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto* receivingBox = new QVBoxLayout(m_receivingPage);
    receivingBox->setSpacing(10);
    receivingBox->addSpacing(60);
    m_projectNameLabel = namedLabel(m_receivingPage, "connectPhoneSendTip");
    m_projectNameLabel->setTextFormat(Qt::PlainText);  // the peer's name, shown as it is
    receivingBox->addLayout(centredRow(m_projectNameLabel));
    auto* progressRow = row();
    progressRow->setSpacing(10);
    progressRow->addSpacing(120);
    m_progressBar = new QProgressBar(m_receivingPage);
    m_progressBar->setObjectName(QStringLiteral("connectPhoneProcessBar"));
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedSize(408, 8);
    // Progress is a percentage here. QProgressBar ignores a value outside this range and keeps the
    // one it has.
    m_progressBar->setRange(0, 100);
    progressRow->addWidget(m_progressBar);
    m_sizeLabel = namedLabel(m_receivingPage, "connectPhoneProcessTip");
    progressRow->addWidget(m_sizeLabel);
    progressRow->addStretch();
    receivingBox->addLayout(progressRow);
    receivingBox->addStretch();

    // Finished page.
    m_finishedPage = transparentPage(mainPage);
    auto* finishedBox = new QVBoxLayout(m_finishedPage);
    finishedBox->setAlignment(Qt::AlignCenter);
    finishedBox->setContentsMargins(0, 0, 0, 0);
    finishedBox->setSpacing(0);
    finishedBox->addSpacing(30);
    m_finishedIcon = namedLabel(m_finishedPage, "connectPhoneOverIcon");
    // The picture comes from the style sheet as a border-image, which gives the label no size of
    // its own; without the fixed size it could collapse.
    m_finishedIcon->setFixedSize(100, 100);
    finishedBox->addWidget(m_finishedIcon, 0, Qt::AlignHCenter);
    finishedBox->addSpacing(20);
    // Hidden by applyNotice when a notice asks for it, so it is not always there on the finished
    // page.
    m_continueButton = new NlNormalButton(QIcon(QStringLiteral(":/res/icon/button/againTransfer@2x.png")),
                                          tr("继续导入1"), m_finishedPage);
    connect(m_continueButton, &QPushButton::clicked, this, &ConnectPhoneDialog::slotAgainTransfer);
    finishedBox->addWidget(m_continueButton, 0, Qt::AlignHCenter);
    finishedBox->addStretch();

    // Failed page.
    m_failedPage = transparentPage(mainPage);
    auto* failedBox = new QVBoxLayout(m_failedPage);
    failedBox->setAlignment(Qt::AlignCenter);
    failedBox->setContentsMargins(0, 0, 0, 0);
    failedBox->setSpacing(0);
    failedBox->addSpacing(70);
    // Created without a text; retranslateUi supplies it at the end of initUi.
    m_failedOkButton = new QPushButton(m_failedPage);
    m_failedOkButton->setObjectName(QStringLiteral("connectPhoneFailedBtn"));
    m_failedOkButton->setFixedSize(96, 38);
    connect(m_failedOkButton, &QPushButton::clicked, this, &QWidget::close);
    failedBox->addWidget(m_failedOkButton, 0, Qt::AlignHCenter);
    failedBox->addStretch();

    // Waiting page.
    m_waitingPage = transparentPage(mainPage);
    auto* waitingBox = new QVBoxLayout(m_waitingPage);
    auto* waitingLabel = namedLabel(m_waitingPage, "WaitingLabel");
    waitingBox->addWidget(waitingLabel, 0, Qt::AlignCenter);
    // QLabel does not take ownership of its movie, so the label is made the movie's parent and
    // deletes it.
    auto* movie = new QMovie(QStringLiteral(":/res/gif/save_loading.gif"), QByteArray(), waitingLabel);
    movie->setScaledSize(QSize(25, 25));
    waitingLabel->setMovie(movie);
    movie->start();

    // The order must match InnerPage: code 0, receiving 1, finished 2, failed 3, waiting 4.
    // applyPage switches by these numbers.
    for (QWidget* page : {m_codePage, m_receivingPage, m_finishedPage, m_failedPage, m_waitingPage}) {
        m_innerPages->addWidget(page);
    }
    m_innerPages->setCurrentIndex(pairingdialog::InnerCode);
    // The QR page is in front until showConnectPage runs. While the state is StateConnecting, the
    // retranslateUi call below therefore picks the scan tip, and showConnectPage later replaces it
    // with the enter-code tip.
    m_outerPages->setCurrentIndex(pairingdialog::OuterQr);

    makeConfirmEndDialog();

    const pairingdialog::PageView first = pairingdialog::pageView(pairingdialog::PageSwitch::Connect, m_mode);
    m_titleLabel->setText(first.title);
    m_tipLabel->setText(first.tip);
    retranslateUi();
}

// Builds the confirmation anew, because its texts are passed to the constructor. The old object is
// deleted at once (null on the first call, which delete accepts), so code must read
// m_confirmEndDialog again and not keep a copy of the pointer across a language change.
void ConnectPhoneDialog::makeConfirmEndDialog()
{
    delete m_confirmEndDialog;
    m_confirmEndDialog = new CommonDialog(1, 1, tr("结束分享"), tr("工程正在传输中，点击确定将结束本次分享"), QString(),
                                          tr("确定"), tr("取消"), this);
    // Adds Qt::Window to the flags CommonDialog chose for itself, so that it is a window of its
    // own despite having a parent.
    m_confirmEndDialog->setWindowFlags(m_confirmEndDialog->windowFlags() | Qt::Window);
}

// Sets every translated text again from the current state, outer page and mode. No text is
// remembered, so it can run at any step of a transfer, but not before initUi has created the
// widgets.
void ConnectPhoneDialog::retranslateUi()
{
    // Reads the state and not the inner page: during the waiting page the heading of the preceding
    // step is therefore set again.
    const pairingdialog::Heading heading = pairingdialog::heading(
        m_transferState, m_outerPages->currentIndex() == pairingdialog::OuterQr, m_mode);
    m_titleLabel->setText(heading.title);
    m_tipLabel->setText(heading.tip);
    const pairingdialog::ModeTexts texts = pairingdialog::modeTexts(m_mode);
    m_titleBar->setTitle(texts.windowTitle);
    m_helpTopLabel->setText(texts.topHelp);
    m_helpBottomLabel->setText(texts.bottomHelp);
    m_failedOkButton->setText(tr("确定"));
    // The page texts follow the language as well.
    for (IconButton* refresh : m_refreshButtons) {
        refresh->setText(tr("刷新"));
    }
    m_toCodeText->setText(tr("使用验证码"));
    m_toQrText->setText(tr("使用二维码"));
    m_continueButton->setText(tr("继续导入1"));
    // A visible confirmation is left alone, since rebuilding would delete it while the user is
    // looking at it.
    if (m_confirmEndDialog && !m_confirmEndDialog->isVisible()) {
        makeConfirmEndDialog();
    }
    // The buttons take the size of their new texts before the dialog measures itself below.
    for (IconButton* refresh : m_refreshButtons) {
        refresh->adjustSize();
    }
    // Longer texts wrap onto more lines: the dialog grows with them.
    adjustSize();
}

void ConnectPhoneDialog::changeEvent(QEvent* event)
{
    // Change events can arrive before initUi has run; m_titleLabel is still null then and there is
    // nothing to translate.
    if (event->type() == QEvent::LanguageChange && m_titleLabel) {
        retranslateUi();
    }
    QDialog::changeEvent(event);
}

// The one place where a PageView reaches the widgets; the show...Page methods and both switch
// buttons go through it. Fields that are negative or not flagged are skipped. Receiving, for
// example, gives outer 0, inner 1, state 1 and both texts, while ToQr gives just outer 1 and a
// tip.
void ConnectPhoneDialog::applyPage(pairingdialog::PageSwitch page)
{
    const pairingdialog::PageView view = pairingdialog::pageView(page, m_mode);
    if (view.outer >= 0) {
        m_outerPages->setCurrentIndex(view.outer);
    }
    if (view.inner >= 0) {
        m_innerPages->setCurrentIndex(view.inner);
    }
    // This is also where m_transferState advances, so calling a show...Page method changes the
    // result exec() reports and not only the picture.
    if (view.state >= 0) {
        m_transferState = view.state;
    }
    if (view.setTitle) {
        m_titleLabel->setText(view.title);
    }
    if (view.setTip) {
        m_tipLabel->setText(view.tip);
    }
    // The new tip may wrap onto a different number of lines, so the height is worked out again.
    adjustSize();
}

void ConnectPhoneDialog::showConnectPage()
{
    applyPage(pairingdialog::PageSwitch::Connect);
}

void ConnectPhoneDialog::showReceivingPage()
{
    applyPage(pairingdialog::PageSwitch::Receiving);
}

void ConnectPhoneDialog::showFinishedPage()
{
    applyPage(pairingdialog::PageSwitch::Finished);
}

void ConnectPhoneDialog::showFailedPage()
{
    applyPage(pairingdialog::PageSwitch::Failed);
}

void ConnectPhoneDialog::showWaitingPage()
{
    applyPage(pairingdialog::PageSwitch::Waiting);
}

void ConnectPhoneDialog::setProjectNameText(const QString& text)
{
    if (m_projectNameLabel) {
        m_projectNameLabel->setText(text);
    }
}

void ConnectPhoneDialog::setProgressText(const QString& text)
{
    if (m_sizeLabel) {
        m_sizeLabel->setText(text);
    }
}

void ConnectPhoneDialog::setProgressValue(int value)
{
    if (m_progressBar) {
        m_progressBar->setValue(value);
    }
}

// Draws the shadow as nested outlines, one pixel apart, and then fills the body inside them.
void ConnectPhoneDialog::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(30, 30, 30));
    for (int i = 0; i < m_shadowWidth; ++i) {
        QColor colour(30, 30, 30);
        // Outlines grow fainter towards the edge: i = 0 to 5 gives alpha 60, 40, 31, 25, 20, 15.
        // At i = 10 the result would be negative, so m_shadowWidth must not exceed 10 with this
        // formula.
        colour.setAlpha(static_cast<int>(60 - 20 * std::sqrt(static_cast<double>(i))));
        pen.setColor(colour);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Runs from 6 at the body's edge down to 1 at the outermost outline, so the faintest one
        // lies furthest out.
        const int inset = m_shadowWidth - i;
        painter.drawRoundedRect(QRect(inset, inset, width() - 2 * inset, height() - 2 * inset), 4.0, 4.0);
    }
    painter.setBrush(QColor(QStringLiteral("#474747")));
    // Uses the same inset as the first outline, 6 pixels on each side, and covers the area within
    // it. The pen is still the last one from the loop, so the body's border has the faintest
    // alpha.
    painter.drawRoundedRect(QRect(m_shadowWidth, m_shadowWidth, width() - 2 * m_shadowWidth,
                                  height() - 2 * m_shadowWidth),
                            8, 8);
}
