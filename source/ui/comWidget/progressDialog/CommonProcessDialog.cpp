/*
 * Stacks a text, a bar, a hidden tip line and, depending on the type, a button row into a dialog
 * of fixed width and free height. Polled values come in through updateProgress, which lets the bar
 * only rise, while setValue sets it directly. Button clicks are reported by signal and remembered
 * in m_result. The constructor starts no timer, so polling begins with setProgressFunc or
 * setPollInterval.
 */
#include "CommonProcessDialog.h"

#include "LogRecord.h"
#include "NlDefaultButton.h"
#include "StripedProgressBar.h"
#include "WaitingDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

CommonProcessDialog::CommonProcessDialog(int type, const QString& title, const QString& text,
                                         const QString& rightText, const QString& leftText, QWidget* parent)
    : NlProcessDialog(parent)
    , m_title(title)
    , m_text(text)
    , m_rightText(rightText)
    , m_leftText(leftText)
    , m_type(type)
{
    setTitle(m_title);
    setTitleButtons(titleButtons() & ~Qt::WindowFlags(Qt::WindowCloseButtonHint));
    // Only the width is fixed: a longer text or the tip line makes the dialog taller through
    // adjustSize.
    setFixedWidth(372);
    setResizable(false);

    m_waitingDialog = new WaitingDialog(this, QString());
    m_waitingDialog->setWindowFlags(m_waitingDialog->windowFlags() | Qt::WindowStaysOnTopHint);
    // Stays hidden until setWaitingVisible asks for it.
    m_waitingDialog->hide();

    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(10, 10, 10, 20);
    m_contentLayout->setSpacing(0);

    auto* textRow = new QHBoxLayout;
    textRow->setContentsMargins(40, 0, 0, 0);
    textRow->setSpacing(10);
    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName(QStringLiteral("comProcessBarTip"));
    m_textLabel->setFixedWidth(270);
    m_textLabel->setWordWrap(true);
    m_textLabel->setText(m_text);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    textRow->addWidget(m_textLabel);
    textRow->addStretch();
    m_contentLayout->addLayout(textRow);

    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(0, 10, 0, 0);
    barRow->setSpacing(0);
    m_progressBar = new StripedProgressBar(this);
    m_progressBar->setTextVisible(false);
    m_progressBar->setObjectName(QStringLiteral("comProcessBarProBar"));
    m_progressBar->setFixedSize(273, 8);
    m_progressBar->setValue(0);
    barRow->addStretch();
    barRow->addWidget(m_progressBar, 0, Qt::AlignLeft);
    barRow->addStretch();
    m_contentLayout->addLayout(barRow);

    auto* tipRow = new QHBoxLayout;
    tipRow->setContentsMargins(0, 10, 0, 0);
    tipRow->setSpacing(0);
    m_tipLabel = new QLabel(this);
    m_tipLabel->setFixedWidth(270);
    m_tipLabel->setWordWrap(true);
    m_tipLabel->hide();
    tipRow->addWidget(m_tipLabel);
    m_contentLayout->addLayout(tipRow);

    // Type 2 leaves both button pointers null, and type 0 leaves the left one null, so code that
    // uses them must check first.
    if (m_type == 2) {
        m_contentLayout->addSpacing(10);
    } else {
        m_contentLayout->addSpacing(16);
        auto* buttonRow = new QHBoxLayout;
        buttonRow->setContentsMargins(40, 0, 22, 0);
        buttonRow->setSpacing(10);
        buttonRow->addStretch();
        if (m_type == 1) {
            m_leftButton = new QPushButton(m_leftText, this);
            m_leftButton->setObjectName(QStringLiteral("comProcessBarLeftBtn"));
            m_leftButton->setFixedSize(88, 32);
            buttonRow->addWidget(m_leftButton);
            connect(m_leftButton, &QPushButton::clicked, this, [this]() {
                // The signal goes out before the result is stored, so a directly connected slot
                // still reads the earlier buttonResult(). Such a slot must not delete the dialog,
                // because the lines after it use its members.
                emit sigLeftBtnClick();
                m_result = 2;
                close();
            });
        }
        m_rightButton = new NlDefaultButton(m_rightText, this);
        buttonRow->addWidget(m_rightButton);
        // Unlike the left button, this one leaves the dialog open; whoever handles the signal
        // decides when to close it.
        connect(m_rightButton, &QPushButton::clicked, this, [this]() {
            emit sigRightBtnClick();
            m_result = 1;
        });
        m_contentLayout->addLayout(buttonRow);
    }
    setContentLayout(m_contentLayout);
}

CommonProcessDialog::~CommonProcessDialog()
{
    NL_DEBUG << "~CommonProcessDialog end";
}

// With wrapping on, the text breaks at the label's 270 px and may need more lines, so the dialog
// is resized to fit; with it off, the size is left as it is.
void CommonProcessDialog::setText(const QString& text, bool wrap)
{
    m_text = text;
    m_textLabel->setWordWrap(wrap);
    m_textLabel->setText(text);
    if (wrap) {
        adjustSize();
    }
}

void CommonProcessDialog::setTipText(const QString& text, bool wrap)
{
    m_tipText = text;
    m_tipLabel->setWordWrap(wrap);
    m_tipLabel->setText(text);
    // The first call brings up the line that the constructor hid; even an empty text shows it.
    m_tipLabel->show();
    if (wrap) {
        adjustSize();
    }
}

// May also move the bar backwards, so a second run on the same dialog has to start with
// setValue(0), or updateProgress would hold the old position.
void CommonProcessDialog::setValue(int value)
{
    m_progressBar->setValue(value);
    m_progressBar->update();
}

void CommonProcessDialog::setProgressValue(int value)
{
    setValue(value);
}

int CommonProcessDialog::getValue() const
{
    return m_progressBar->value();
}

// Acts on the right button alone; the left one stays enabled, and type 2 has nothing to switch.
void CommonProcessDialog::setButtonsEnabled(bool enabled)
{
    if (m_rightButton) {
        m_rightButton->setEnabled(enabled);
    }
}

void CommonProcessDialog::setWaitingVisible(bool visible)
{
    m_waitingDialog->setVisible(visible);
}

// The constructor has already removed the close button, so this matters only after
// showCloseButton.
void CommonProcessDialog::hideCloseButton()
{
    if (titleButtons().testFlag(Qt::WindowCloseButtonHint)) {
        setTitleButtons(titleButtons() & ~Qt::WindowFlags(Qt::WindowCloseButtonHint));
    }
}

void CommonProcessDialog::showCloseButton()
{
    if (!titleButtons().testFlag(Qt::WindowCloseButtonHint)) {
        setTitleButtons(titleButtons() | Qt::WindowCloseButtonHint);
    }
}

void CommonProcessDialog::setCancelable(bool cancelable)
{
    m_cancelable = cancelable;
}

bool CommonProcessDialog::isCancelable() const
{
    return m_cancelable;
}

void CommonProcessDialog::setClosable(bool closable)
{
    m_closable = closable;
}

bool CommonProcessDialog::isClosable() const
{
    return m_closable;
}

int CommonProcessDialog::buttonResult() const
{
    return m_result;
}

void CommonProcessDialog::updateProgress(int value)
{
    // With 40 on the bar, a polled 30 is dropped and the bar is merely repainted; 40 or more goes
    // through. This also makes the 0 that the base class reports without a progress function
    // harmless to a bar already under way.
    if (value < m_progressBar->value()) {
        m_progressBar->update();
        return;
    }
    setValue(value);
}

// Both press and release of Escape are consumed here, before the base class can act on them; all
// other events pass through unchanged.
bool CommonProcessDialog::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return NlProcessDialog::event(event);
}

void CommonProcessDialog::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    paintShadowedPanel(painter, m_shadowWidth);
}
