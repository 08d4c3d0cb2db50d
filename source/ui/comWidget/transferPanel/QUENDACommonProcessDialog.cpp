/*
 * Shows the progress and results of a project transfer, with the bar's value as the state the
 * parts share. Two timers work on it: animationTimer repaints the bar and stops itself at 100,
 * while the timer started by setProgressFunc polls the source and raises the value in timerEvent.
 * The owner shows the bar for a transfer with setProgressVisible and hides it through
 * slotSelectedProjectTransferFinished. Each finished project goes through
 * slotTransferProjecFinished, which needs the text from setItemFormat beforehand.
 */
#include "QUENDACommonProcessDialog.h"

#include "LogRecord.h"
#include "NlShadowPanel.h"
#include "StripedProgressBar.h"
#include "TransferPanelRules.h"
#include "WidgetTitleBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

QUENDACommonProcessDialog::QUENDACommonProcessDialog(int type, const QString& title, const QString& tipText,
                                                     const QString& rightText, const QString& leftText,
                                                     QWidget* parent)
    : QDialog(parent)
    , m_title(title)
    , m_tipText(tipText)
    , m_rightText(rightText)
    , m_leftText(leftText)
    , m_type(type)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // No dialog window type: the panel is a child drawn inside its parent.
    setWindowFlags(Qt::FramelessWindowHint);
    // Size and buttons come from the same rule, so they agree: type 0 gives 460 x 437 with a
    // button row, type 2 gives 460 x 407 without.
    setFixedSize(transferPanelLayout(m_type).size);

    // Must come before setProgressVisible, which uses m_progressBar without a null check.
    buildUi();
    // Sets the value to 100, so the animation timer started below stops at its first tick unless
    // the bar is shown or its value lowered before then.
    setProgressVisible(false);

    animationTimer = new QTimer(this);
    animationTimer->setInterval(100);
    connect(animationTimer, &QTimer::timeout, this, [this]() {
        if (getValue() >= 100) {
            NL_INFO << "timer stop";
            animationTimer->stop();
        } else {
            m_progressBar->repaint();
        }
    });
    NL_INFO << "timer start";
    animationTimer->start();
}

QUENDACommonProcessDialog::~QUENDACommonProcessDialog()
{
    NL_DEBUG << "~QUENDACommonProcessDialog end";
}

void QUENDACommonProcessDialog::buildUi()
{
    const TransferPanelLayout layout = transferPanelLayout(m_type);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(15, 10, 15, 10);
    m_mainLayout->setSpacing(0);

    m_titleBar = new WidgetTitleBar(this, false, false);
    m_titleBar->setStyleSheet(QStringLiteral("QWidget{ background-color: #474747; }"));
    m_titleBar->setTitle(m_title);
    m_titleBar->setMaxBtnHidden(true);
    m_titleBar->setHideBtnHidden(true);
    m_titleBar->setCloseBtnHidden(true);
    // The title bar's close request is only passed on as a signal; the owner decides what follows.
    connect(m_titleBar, &WidgetTitleBar::sigClose, this, &QUENDACommonProcessDialog::sigCloseClick);
    m_mainLayout->addWidget(m_titleBar);

    auto* tipRow = new QHBoxLayout;
    tipRow->setContentsMargins(15, 10, 15, 10);
    m_tipLabel = new QLabel(this);
    m_tipLabel->setObjectName(QStringLiteral("comProcessBarTip"));
    m_tipLabel->setMaximumWidth(400);
    m_tipLabel->setFixedWidth(400);
    m_tipLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_tipLabel->setWordWrap(true);
    tipRow->addWidget(m_tipLabel, 0, Qt::AlignLeft);
    m_mainLayout->addLayout(tipRow);

    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(0, 0, 0, 0);
    m_progressBar = new StripedProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("comProcessBarProBar"));
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedSize(400, 8);
    m_progressBar->setContentsMargins(15, 0, 15, 0);
    m_progressBar->setValue(0);
    barRow->addStretch();
    barRow->addWidget(m_progressBar, 0, Qt::AlignLeft);
    barRow->addStretch();
    m_mainLayout->addLayout(barRow);

    m_mainLayout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* listRow = new QHBoxLayout;
    m_resultList = new QListWidget(this);
    m_resultList->setObjectName(QStringLiteral("BatchProcessList"));
    m_resultList->setFixedSize(400, 200);
    m_resultList->setWordWrap(true);
    m_resultList->setSelectionMode(QAbstractItemView::NoSelection);
    m_resultList->setFocusPolicy(Qt::NoFocus);
    listRow->addWidget(m_resultList);
    m_mainLayout->addLayout(listRow);

    m_mainLayout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_mainLayout->addStretch();

    // Without a button row both button pointers stay null, which is why setRightText tests its
    // button first.
    if (!layout.leftButton && !layout.rightButton) {
        return;
    }
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(40, 0, 22, 21);
    buttonRow->setSpacing(10);
    buttonRow->addStretch();
    if (layout.leftButton) {
        m_leftButton = new QPushButton(m_leftText, this);
        m_leftButton->setObjectName(QStringLiteral("comProcessBarLeftBtn"));
        m_leftButton->setFixedSize(88, 32);
        // The signal goes out first, so a directly connected slot still reads the earlier
        // closeResult; the 2 is in place before close() runs.
        connect(m_leftButton, &QPushButton::clicked, this, [this]() {
            emit sigLeftBtnClick();
            closeResult = 2;
            close();
        });
        buttonRow->addWidget(m_leftButton);
    }
    if (layout.rightButton) {
        m_rightButton = new QPushButton(m_rightText, this);
        m_rightButton->setObjectName(QStringLiteral("comProcessBarRigthBtn"));
        m_rightButton->setFixedSize(88, 32);
        // Unlike the left button, this one does not close the panel: it asks the owner through
        // sigCloseClick, the same signal the title bar uses.
        connect(m_rightButton, &QPushButton::clicked, this, [this]() {
            emit sigCloseClick();
            closeResult = 1;
        });
        buttonRow->addWidget(m_rightButton);
        // Replaces the row margins set above; types 0 and 1 both have a right button, so both get
        // these.
        buttonRow->setContentsMargins(15, 10, 15, 20);
    }
    m_mainLayout->addLayout(buttonRow);
}

void QUENDACommonProcessDialog::setValue(int value)
{
    m_progressBar->setValue(value);
}

int QUENDACommonProcessDialog::getValue() const
{
    return m_progressBar ? m_progressBar->value() : 0;
}

void QUENDACommonProcessDialog::setRightText(const QString& text)
{
    // New text is taken only while closeResult is 1. After the left button has set it to 2, the
    // button keeps its previous text.
    if (closeResult == 1) {
        m_rightText = text;
    }
    if (m_rightButton) {
        m_rightButton->setText(m_rightText);
    }
}

void QUENDACommonProcessDialog::setTipText(const QString& text)
{
    m_tipText = text;
    m_tipLabel->setText(text);
}

void QUENDACommonProcessDialog::setItemFormat(const QString& format)
{
    m_itemFormat = format;
}

void QUENDACommonProcessDialog::setProgressVisible(bool visible)
{
    if (visible) {
        // The reset matters because polling never lowers the value: a leftover 100 would hold the
        // next project's bar at 100 whatever the source reports.
        m_progressBar->setValue(0);
        m_progressBar->show();
    } else {
        // A value of 100 also makes animationTimer stop at its next tick, so an owner that shows
        // the bar again has to restart that timer to animate it.
        m_progressBar->setValue(100);
        m_progressBar->close();
    }
}

// With AutoConnection the lambda runs at once when called on the panel's thread and is queued from
// another thread, where the new function may not be in place yet when this returns.
void QUENDACommonProcessDialog::setProgressFunc(std::function<int()> progressFunc)
{
    // Stored on the panel's thread, where a poll may be running right now,
    // and the poll timer replaced rather than added to.
    QMetaObject::invokeMethod(
        this,
        [this, progressFunc = std::move(progressFunc)]() mutable {
            m_progressFunc = std::move(progressFunc);
            // Zero means no poll timer has been started. Without killing the old one, its ticks
            // would go on arriving with an id that timerEvent no longer recognises.
            if (m_progressTimerId != 0) {
                NL_INFO << "killTimer";
                killTimer(m_progressTimerId);
            }
            NL_INFO << "startTimer";
            m_progressTimerId = startTimer(100, Qt::CoarseTimer);
        },
        Qt::AutoConnection);
}

void QUENDACommonProcessDialog::hideCloseButton()
{
    m_titleBar->hideCloseBtn();
}

void QUENDACommonProcessDialog::slotTransferProjecFinished(bool ok)
{
    const QIcon icon(ok ? QStringLiteral(":res/svg/start_connect_yes.svg")
                        : QStringLiteral(":res/svg/start_connect_no.svg"));
    const QString word = ok ? tr("导入成功") : tr("导入失败");
    // Works on a copy, so the format keeps its placeholder for the next project. With the format
    // "A: %1" the row reads "A: " followed by the result word; a format without %1 is shown as it
    // stands.
    QString text = m_itemFormat;
    text.replace(QLatin1String("%1"), word);
    // The list takes ownership of the item. Inserting at row 0 puts the newest result on top and
    // makes item(0) below the new item.
    m_resultList->insertItem(0, new QListWidgetItem(icon, text));
    m_resultList->item(0)->setTextAlignment(Qt::AlignCenter);
    repaint();
}

void QUENDACommonProcessDialog::slotSelectedProjectTransferFinished()
{
    setProgressVisible(false);
}

bool QUENDACommonProcessDialog::event(QEvent* event)
{
    // Caught before QDialog's own key handling, which would reject the dialog on Escape. Returning
    // true also ends the event here, so it does not travel on to the parent.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QDialog::event(event);
}

void QUENDACommonProcessDialog::timerEvent(QTimerEvent* event)
{
    // Timers of the base classes arrive here too and must be handed on.
    if (event->timerId() != m_progressTimerId) {
        QDialog::timerEvent(event);
        return;
    }
    // An empty function leaves the bar as it is, while the timer keeps ticking.
    if (!m_progressFunc) {
        return;
    }
    // With the bar at 40, a poll of 35 leaves it at 40 and a poll of 55 moves it to 55.
    m_progressBar->setValue(nextTransferProgress(getValue(), m_progressFunc()));
}

void QUENDACommonProcessDialog::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    // The window background is translucent, so the panel's body and shadow have to be painted
    // here.
    paintShadowedPanel(painter, size(), m_shadowWidth, QColor(QStringLiteral("#474747")), 6, 8);
}
