/*
 * Builds a row of title and buttons and turns mouse input on it into window actions. Button clicks
 * leave as signals; the two switches first flip their own state and then report it. Minimising,
 * maximising and closing are left to whoever receives the signals, while dragging moves the parent
 * widget directly. Double clicks and drags out of a maximised window emit the maximise button's
 * clicked signal, so they take the same path as a real click.
 */
#include "WidgetTitleBar.h"

#include "LogRecord.h"
#include "NlBaseResources.h"
#include "SwitchButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

WidgetTitleBar::WidgetTitleBar(QWidget* parent, bool compact, bool centred)
    : QFrame(parent)
    , m_centred(centred)
{
    nlInitBaseResources();
    setAttribute(Qt::WA_TranslucentBackground);

    auto* layout = new QHBoxLayout;
    layout->setSpacing(10);
    if (compact) {
        layout->setContentsMargins(19, 3, 10, 0);
    } else {
        layout->setContentsMargins(15, 10, 10, 0);
    }

    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));

    m_fixedBtn = new SwitchButton(this);
    m_fixedBtn->setObjectName(QStringLiteral("titleFixedBtn"));
    m_fixedBtn->setFixedSize(20, 21);
    // The pin, settings and feedback buttons start hidden, so an owner that wants one has to show
    // it through its setter.
    m_fixedBtn->hide();

    m_feedbackBtn = new QPushButton(this);
    m_feedbackBtn->setObjectName(QStringLiteral("FeedbackBtn"));
    m_feedbackBtn->hide();

    m_settingBtn = new QPushButton(this);
    m_settingBtn->setObjectName(QStringLiteral("SettingBtn"));
    m_settingBtn->hide();

    m_hideBtn = new QPushButton(this);
    m_hideBtn->setObjectName(QStringLiteral("titleHideBtn"));
    m_hideBtn->setFixedSize(20, 21);

    m_bigBtn = new SwitchButton(this);
    m_bigBtn->setObjectName(QStringLiteral("titleBigBtn"));
    m_bigBtn->setFixedSize(20, 21);

    m_closeBtn = new QPushButton(this);
    m_closeBtn->setObjectName(QStringLiteral("titleCloseBtn"));
    m_closeBtn->setFixedSize(20, 21);

    // A centred bar gets a stretch on both sides of the title. Its margins replace the ones chosen
    // above, so compact has no effect on it.
    if (centred) {
        layout->addStretch();
        layout->setContentsMargins(80, 0, 20, 0);
    }
    layout->addWidget(m_titleLabel, 0, Qt::AlignVCenter);
    layout->addStretch();
    layout->addWidget(m_fixedBtn);
    layout->addWidget(m_settingBtn);
    layout->addWidget(m_feedbackBtn);
    layout->addWidget(m_hideBtn);
    layout->addWidget(m_bigBtn);
    layout->addWidget(m_closeBtn);

    connect(m_hideBtn, &QPushButton::clicked, this, &WidgetTitleBar::sigHide);
    connect(m_feedbackBtn, &QPushButton::clicked, this, &WidgetTitleBar::sigFeedbackBtnClicked);
    connect(m_settingBtn, &QPushButton::clicked, this, &WidgetTitleBar::sigSettingBtnClicked);
    connect(m_closeBtn, &QPushButton::clicked, this, &WidgetTitleBar::sigClose);
    connect(m_fixedBtn, &QPushButton::clicked, this, &WidgetTitleBar::onFixedButtonClicked);
    connect(m_bigBtn, &QPushButton::clicked, this, &WidgetTitleBar::onMaxButtonClicked);

    setLayout(layout);
    retranslate();
}

WidgetTitleBar::~WidgetTitleBar()
{
    NL_DEBUG << "~WidgetTitleBar end";
}

void WidgetTitleBar::setTitle(const QString& title)
{
    m_titleLabel->setText(title);
}

void WidgetTitleBar::setCloseBtnHidden(bool hidden)
{
    m_closeBtn->setHidden(hidden);
}

// Hiding this button also turns off the double click and the restore on dragging, since both
// handlers test whether it is visible.
void WidgetTitleBar::setMaxBtnHidden(bool hidden)
{
    m_bigBtn->setHidden(hidden);
}

void WidgetTitleBar::setHideBtnHidden(bool hidden)
{
    m_hideBtn->setHidden(hidden);
}

void WidgetTitleBar::setFixedBtnHidden(bool hidden)
{
    m_fixedBtn->setHidden(hidden);
}

void WidgetTitleBar::showCloseBtn()
{
    m_closeBtn->show();
}

void WidgetTitleBar::hideCloseBtn()
{
    m_closeBtn->hide();
}

void WidgetTitleBar::setSettingBtnVisible(bool visible)
{
    m_settingBtn->setVisible(visible);
}

void WidgetTitleBar::setFeedbackBtnVisible(bool visible)
{
    m_feedbackBtn->setVisible(visible);
}

void WidgetTitleBar::setMaxBtnChoose(bool choose)
{
    m_bigBtn->setChoose(choose);
}

void WidgetTitleBar::setFixedBtnChoose(bool choose)
{
    m_fixedBtn->setChoose(choose);
}

// The button's own style sheet is replaced as a whole. setLightStyle writes the same one, so the
// later of the two calls decides the picture.
void WidgetTitleBar::setCloseBtnImage(const QString& imagePath, const QString& toolTip)
{
    m_closeBtn->setStyleSheet(
        QStringLiteral("QPushButton{background-color: transparent; border-image: url(%1);}").arg(imagePath));
    m_closeBtn->setToolTip(toolTip);
}

void WidgetTitleBar::setLightStyle()
{
    if (m_titleLabel) {
        m_titleLabel->setStyleSheet(QStringLiteral("color: #333333;"));
    }
    if (m_closeBtn) {
        m_closeBtn->setStyleSheet(QStringLiteral(
            "QPushButton{ background-color: transparent; border-image: url(:/res/icon/button/closeWithe.png);}"));
    }
}

// Covers the two tool tips the bar words itself. The title and the close button's tool tip come
// from the owner, who has to set them again after a language change.
void WidgetTitleBar::retranslate()
{
    m_settingBtn->setToolTip(tr("配置"));
    m_feedbackBtn->setToolTip(tr("问题反馈"));
}

void WidgetTitleBar::onMaxButtonClicked()
{
    // The switch is flipped before the signals go out, so a receiver that corrects it through
    // setMaxBtnChoose has the last word.
    const bool newState = !m_bigBtn->choose();
    m_bigBtn->setChoose(newState);
    emit sigMaxOrNormal();
    emit sigMaxOrNormal1(newState);
}

void WidgetTitleBar::onFixedButtonClicked()
{
    const bool newState = !m_fixedBtn->choose();
    m_fixedBtn->setChoose(newState);
    emit sigFixed(newState);
}

// Any button sets the flag; mouseMoveEvent checks for the left one itself. The position is kept in
// global coordinates because the bar moves along with the window it drags.
void WidgetTitleBar::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    m_lastGlobalPos = event->globalPos();
    QFrame::mousePressEvent(event);
}

void WidgetTitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
}

// The base handler is left out on purpose: QWidget's version calls mousePressEvent, which would
// set m_pressed again and let a small movement after the double click drag the window.
void WidgetTitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    if (m_bigBtn->isVisible()) {
        emit m_bigBtn->clicked(false);
    }
}

void WidgetTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* target = parentWidget();
    // A centred bar does not drag. The left button has to be held as well as m_pressed, so a press
    // with another button moves nothing.
    if (!m_centred && m_pressed && (event->buttons() & Qt::LeftButton) && target) {
        const QPoint delta = event->globalPos() - m_lastGlobalPos;
        if (m_bigBtn->isVisible() && target->isMaximized()) {
            // Dragged out of a maximised window: the owner restores it, and
            // the restored window is placed with its centre under the cursor,
            // inside the former maximised area, the bar's top where it was (so
            // the cursor keeps its height within the bar), never above 0.
            const QPoint maximizedPos = target->pos();
            // Position, size and normal geometry are read before the signal below, because its
            // receivers may change the window while it is being emitted.
            const QSize maximizedSize = target->size();
            const QRect normal = target->normalGeometry();
            emit m_bigBtn->clicked(false);
            // A window system that restores asynchronously still reports the
            // maximised geometry here; the restored size is then the normal
            // geometry, which has to be set together with the new position.
            const bool pending = !target->isMaximized() && target->size() == maximizedSize && normal.isValid();
            const int targetWidth = pending ? normal.width() : target->width();
            // With a maximised width of 1920 and a restored width of 800, a cursor at 1000 gives
            // 600. At 100 the result of -300 is raised to 0, and at 1900 the result of 1500 is cut
            // to 1120.
            const int x = qMax(0, qMin(event->pos().x() - targetWidth / 2, maximizedSize.width() - targetWidth));
            const int y = qMax(0, event->globalPos().y() - event->pos().y());
            if (pending) {
                target->setGeometry(QRect(QPoint(maximizedPos.x() + x, y), normal.size()));
            } else {
                target->move(maximizedPos.x() + x, y);
            }
        } else {
            // The reference point moves on with each step, so delta holds just the distance since
            // the previous move event.
            m_lastGlobalPos = event->globalPos();
            target->move(target->pos() + delta);
        }
    }
    QFrame::mouseMoveEvent(event);
}

void WidgetTitleBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QFrame::changeEvent(event);
}
