/*
 * Builds a frameless message box whose layout is fixed in the constructor: title bar, optional
 * icon, message, optional detail and up to two buttons. Each way out through a button or the title
 * bar stores its code in clickResult and then closes the dialog. An event filter on the confirm
 * button keeps the keyboard focus there and turns Enter into a click. The optional parts stay null
 * when they are not built, so later setters have to test for them. The background is painted by
 * the dialog itself, in a colour that must match the style sheets of the child widgets.
 */
#include "CommonDialog.h"

#include "LogRecord.h"
#include "NlBaseResources.h"
#include "NlDefaultButton.h"
#include "NlNormalButton.h"
#include "NlShadowPanel.h"
#include "WidgetTitleBar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

CommonDialog::CommonDialog(int buttonsMode, int iconType, const QString& title, const QString& message,
                           const QString& detail, const QString& okText, const QString& cancelText,
                           QWidget* parent, const QString& iconPath)
    : QDialog(parent)
    , m_buttonsMode(buttonsMode)
    , m_iconType(iconType)
    , m_title(title)
    , m_message(message)
    , m_detail(detail)
    , m_okText(okText)
    , m_cancelText(cancelText)
{
    nlInitBaseResources();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(366);

    m_mainLayout = new QVBoxLayout(this);
    // The margin of 10 keeps the content clear of the painted shadow, which is 6 wide.
    m_mainLayout->setContentsMargins(10, 10, 10, 10);
    m_mainLayout->setSpacing(0);

    m_titleBar = new WidgetTitleBar(this, false, false);
    m_titleBar->setStyleSheet(QStringLiteral("QWidget{ background-color: #474747; }"));
    connect(m_titleBar, &WidgetTitleBar::sigClose, this, [this] {
        clickResult = 3;
        close();
    });
    m_titleBar->setTitle(m_title);
    m_titleBar->setMaxBtnHidden(true);
    m_titleBar->setHideBtnHidden(true);
    m_mainLayout->addWidget(m_titleBar);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(15, 15, 10, 0);
    row->setSpacing(10);
    if (m_iconType != 3) {
        m_iconLabel = new QLabel(this);
        m_iconLabel->setFixedSize(32, 32);
        m_iconLabel->setStyleSheet(iconStyleSheet(m_iconType, iconPath));
        row->addWidget(m_iconLabel, 0, Qt::AlignTop);
    }
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("comDialogTip"));
    m_messageLabel->setMaximumWidth(270);
    m_messageLabel->setText(m_message);
    const QFontMetrics metrics(m_messageLabel->font());
    // Of the width of 366, the outer and row margins leave 321, or 279 beside the icon and its
    // spacing, so the wrapped widths of 305 and 250 both fit. setFixedWidth also replaces the
    // maximum of 270 set above.
    if (const int w = wrappedMessageWidth(metrics.boundingRect(m_message).width(), m_iconLabel != nullptr)) {
        m_messageLabel->setFixedWidth(w);
        m_messageLabel->setWordWrap(true);
    }
    column->addWidget(m_messageLabel, 0, Qt::AlignLeft);
    if (!m_detail.isEmpty()) {
        m_detailLabel = new QLabel(this);
        m_detailLabel->setObjectName(QStringLiteral("comDialogContent"));
        m_detailLabel->setMaximumWidth(270);
        m_detailLabel->setText(m_detail);
        // The detail wraps at 250 with or without an icon, unlike the message.
        if (metrics.boundingRect(m_detail).width() > 260) {
            m_detailLabel->setFixedWidth(250);
            m_detailLabel->setWordWrap(true);
        }
        column->addWidget(m_detailLabel, 0, Qt::AlignLeft);
    }
    column->addStretch();
    row->addLayout(column);
    row->addStretch();
    m_mainLayout->addLayout(row);
    m_mainLayout->addStretch();

    // Mode 2 leaves m_okButton null, and then there is no event filter and no focus proxy either.
    if (m_buttonsMode != 2) {
        auto* buttons = new QHBoxLayout;
        buttons->setContentsMargins(21, 32, 22, 21);
        buttons->setSpacing(10);
        buttons->addStretch();
        if (m_buttonsMode == 1) {
            m_cancelButton = new NlNormalButton(m_cancelText, this);
            connect(m_cancelButton, &QPushButton::clicked, this, [this] {
                emit sigLeftBtnClick();
                clickResult = 2;
                close();
            });
            buttons->addWidget(m_cancelButton);
        }
        m_okButton = new NlDefaultButton(m_okText, this);
        // The signal goes out before clickResult is written, so a connected slot cannot read the
        // new result yet. close() makes exec() return Rejected even for a confirmation, which is
        // why the outcome has to travel in clickResult.
        connect(m_okButton, &QPushButton::clicked, this, [this] {
            emit sigRightBtnClick();
            clickResult = 1;
            close();
        });
        buttons->addWidget(m_okButton);
        m_okButton->installEventFilter(this);
        if (m_cancelButton) {
            // The cancel button takes no focus, even by mouse click, so Enter cannot trigger it.
            m_cancelButton->setFocusPolicy(Qt::NoFocus);
        }
        setFocusProxy(m_okButton);
        m_okButton->setFocus();
        m_mainLayout->addLayout(buttons);
    }
}

CommonDialog::~CommonDialog()
{
    NL_DEBUG << "~CommonDialog end";
}

// The limit is inclusive: a width of 260 gives 0, while 261 gives 250 beside an icon and 305
// without one. The constructor takes 0 to mean that no wrapping is set.
int CommonDialog::wrappedMessageWidth(int textWidth, bool hasIcon)
{
    if (textWidth <= 260) {
        return 0;
    }
    return hasIcon ? 250 : 305;
}

QString CommonDialog::iconStyleSheet(int iconType, const QString& iconPath)
{
    switch (iconType) {
    case 0:
        return QStringLiteral("QLabel {  background-color: #474747; border-image: url(:/res/icon/tip/dialogOkTip.png); }");
    case 1:
        return QStringLiteral("QLabel { background-color: #474747; border-image: url(:/res/icon/tip/dialogWarnTip.png); }");
    case 2:
        return QStringLiteral("QLabel { background-color: #474747; border-image: url(:/res/icon/tip/dialogErrorTip.png); }");
    // Here iconPath is used as given; the constructor does not come here for type 3, since it
    // builds no icon label then.
    default:
        return QStringLiteral("QLabel {  background-color: #474747; border-image: url(%1); }").arg(iconPath);
    }
}

void CommonDialog::setCloseBtnVisible(bool visible)
{
    m_titleBar->setCloseBtnHidden(!visible);
}

void CommonDialog::setTitle(const QString& title)
{
    m_title = title;
    m_titleBar->setTitle(title);
}

// Only the text changes: width and wrapping stay as the constructor chose them for the first
// message.
void CommonDialog::setMessage(const QString& message)
{
    m_message = message;
    m_messageLabel->setText(message);
}

void CommonDialog::setOkText(const QString& text)
{
    m_okText = text;
    if (m_okButton) {
        m_okButton->setText(text);
    }
}

void CommonDialog::setLightStyle()
{
    m_lightStyle = true;
    m_titleBar->setStyleSheet(QStringLiteral("QWidget{ background-color: #D9D9D9; }"));
    m_titleBar->setLightStyle();
    const QString light = QStringLiteral("color: #333333; background-color: #D9D9D9;");
    if (m_detailLabel) {
        m_detailLabel->setStyleSheet(light);
    }
    m_messageLabel->setStyleSheet(light);
    // The panel colour is picked in paintEvent from m_lightStyle, so a repaint is needed for it to
    // follow the labels.
    update();
}

bool CommonDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The type test comes before the cast because only key events may be read as QKeyEvent. Escape
    // is not caught here, so QDialog handles it and clickResult keeps its value.
    if (watched == m_okButton && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            return true; // the focus stays on the confirm button
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Press and release are both swallowed but only the press clicks, so one stroke of
            // Enter confirms once.
            if (event->type() == QEvent::KeyPress) {
                m_okButton->click();
            }
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CommonDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The window is translucent, so whatever this call leaves unpainted around the panel stays
    // see-through.
    paintShadowedPanel(painter, size(), m_shadowWidth, m_lightStyle ? QColor(0xD9, 0xD9, 0xD9) : QColor(0x47, 0x47, 0x47),
                       6.0, 8.0);
}
