/*
 * Shows one accessory as a row and turns clicks on it into request signals. Three flags steer it:
 * m_connected picks the look and the request a click emits, m_waiting marks a request that has no
 * answer yet, and m_hoverEnabled says whether the connect button may appear. A click starts
 * waiting and emits; the owner must answer with setConnectStatus, the one place where m_connected
 * changes and waiting ends.
 */
#include "PartAbleItem.h"

#include "AccessoriesInfoDialog.h"
#include "PartDialogRules.h"
#include "PartListStyle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

PartAbleItem::PartAbleItem(QString name, QString uid, PartManagement::AccessoriesType type, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_uid(std::move(uid))
    , m_type(type)
{
    partdialog::initResources();
    // The row paints its own background, under the pointer too.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(partdialog::rowNormalStyle());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_line = partdialog::addRowLine(this, column);
    column->addStretch();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 20, 0);
    row->setSpacing(12);
    m_picture = new QLabel(this);
    m_picture->setFixedSize(28, 28);
    row->addWidget(m_picture);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 5, 0, 5);
    text->setSpacing(0);
    m_nameLabel = new QLabel(m_name, this);
    m_nameLabel->setObjectName(QStringLiteral("PartAbleItemNameTip"));
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text->addWidget(m_nameLabel);
    auto* state = new QHBoxLayout;
    state->setContentsMargins(0, 5, 0, 0);
    state->setSpacing(5);
    m_dot = new QLabel(this);
    m_dot->setObjectName(QStringLiteral("PartAbleItemConnectIcon"));
    m_dot->setFixedSize(6, 6);
    m_stateLabel = new QLabel(this);
    m_stateLabel->setObjectName(QStringLiteral("PartAbleItemConnectTip"));
    state->addWidget(m_dot);
    state->addWidget(m_stateLabel);
    state->addStretch();
    text->addLayout(state);
    row->addLayout(text);
    row->addStretch();

    m_spinner = partdialog::makeRowSpinner(this, &m_movie);
    row->addWidget(m_spinner);
    m_connectButton = new QPushButton(this);
    m_connectButton->setObjectName(QStringLiteral("PartAbleConnectBtn"));
    m_connectButton->setFixedHeight(23);
    m_connectButton->hide();
    row->addWidget(m_connectButton);
    m_moreButton = new QPushButton(this);
    m_moreButton->setObjectName(QStringLiteral("PartAbleMoreBtn"));
    m_moreButton->setFixedSize(14, 14);
    row->addWidget(m_moreButton);
    column->addLayout(row);

    connect(m_connectButton, &QPushButton::clicked, this, &PartAbleItem::onConnectClicked);
    connect(m_moreButton, &QPushButton::clicked, this, &PartAbleItem::onMoreClicked);
    showState();
}

PartAbleItem::~PartAbleItem() = default;

void PartAbleItem::setWaiting(bool waiting)
{
    m_waiting = waiting;
    partdialog::showRowSpinner(m_spinner, m_movie, waiting);
}

void PartAbleItem::showState()
{
    // The look holds source texts that are translated here on each call, so the same method serves
    // a new state and a new language.
    const partdialog::AbleRowLook look = partdialog::ableRowLook(m_type, m_connected);
    m_connectButton->setText(QCoreApplication::translate("PartAbleItem", look.buttonText));
    m_stateLabel->setText(QCoreApplication::translate("PartAbleItem", look.stateText));
    m_dot->setStyleSheet(look.dotStyle);
    m_picture->setStyleSheet(look.pictureStyle);
}

void PartAbleItem::setConnectStatus(bool connected)
{
    m_connected = connected;
    showState();
    // Only the answer to a pending request gives the hover button back. A status for a row that is
    // not waiting must not lift a lock set by setOperationEnabled(false).
    if (m_waiting) {
        setWaiting(false);
        m_hoverEnabled = true;
    }
}

void PartAbleItem::setOperationEnabled(bool enabled)
{
    // A waiting row keeps its hover flag at false even when the whole list is enabled again, or
    // the button could return beside the spinner. After a click, setOperationEnabled(true) changes
    // only the more button; setConnectStatus then sets the flag to true.
    if (!m_waiting) {
        m_hoverEnabled = enabled;
    }
    m_moreButton->setEnabled(enabled);
}

void PartAbleItem::setLineVisible(bool visible)
{
    m_line->setVisible(visible);
}

void PartAbleItem::setName(const QString& name)
{
    m_name = name;
    m_nameLabel->setText(name);
}

// Reached from the row's own button and from the information window. It only asks: m_connected
// keeps its old value until the answer comes, so the test below still sees the state the user
// acted on.
void PartAbleItem::onConnectClicked()
{
    m_connectButton->hide();
    setWaiting(true);
    m_hoverEnabled = false;
    // Last: the list may act on the request at once.
    if (m_connected) {
        emit sigDisConnect(m_name, m_uid, m_type);
    } else {
        emit sigConnect(m_name, m_uid, m_type);
    }
}

void PartAbleItem::onMoreClicked()
{
    enum class Choice { None, Connect, Forget };
    // The lambdas write to this local by reference. That holds because the window that emits the
    // signals is destroyed at the end of the inner block, while choice is still alive. Closing the
    // window by other means leaves None, and nothing follows.
    Choice choice = Choice::None;
    {
        AccessoriesInfoDialog info(m_name, QCoreApplication::translate("PartConnectDialog", partdialog::typeText(m_type)),
                                   m_uid);
        info.setWindowFlag(Qt::Window);
        info.setConnected(m_connected);
        connect(&info, &AccessoriesInfoDialog::sigLeftBtnClick, this, [&choice] { choice = Choice::Connect; });
        connect(&info, &AccessoriesInfoDialog::sigRightBtnClick, this, [&choice] { choice = Choice::Forget; });
        info.exec();
    }
    // Acted on once the window is gone: forgetting removes this row.
    if (choice == Choice::Connect) {
        onConnectClicked();
    } else if (choice == Choice::Forget) {
        // Copies give both signals the same name and identifier, even if a slot of the first one
        // renames the row.
        const QString name = m_name;
        const QString uid = m_uid;
        // The disconnection is asked for while the row still exists, and forgetting comes second.
        // An accessory that is not connected is just forgotten.
        if (m_connected) {
            emit sigDisConnect(name, uid, m_type);
        }
        emit sigDisPart(name, uid);
    }
}

void PartAbleItem::enterEvent(QEvent* event)
{
    // The flag is read when the pointer enters or leaves, so a change made while the pointer rests
    // on the row is passed on at the next of these events.
    partdialog::showRowHover(this, m_connectButton, true, m_hoverEnabled);
    QWidget::enterEvent(event);
}

void PartAbleItem::leaveEvent(QEvent* event)
{
    partdialog::showRowHover(this, m_connectButton, false, m_hoverEnabled);
    QWidget::leaveEvent(event);
}

void PartAbleItem::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        showState();
    }
    QWidget::changeEvent(event);
}
