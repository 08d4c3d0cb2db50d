/*
 * Builds one row for a found accessory and carries it from hover to click to waiting. Pointer
 * events go to showRowHover(), where m_hoverEnabled decides whether the connect button appears. A
 * click starts the spinner, blocks the button and emits the row's current name, identifier and
 * type; setConnectStatus(false) undoes the waiting. m_hoverEnabled and m_waiting are separate,
 * since the owning list can block the button of a row that isn't waiting.
 */
#include "PartFindItem.h"

#include "PartDialogRules.h"
#include "PartListStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

// The strings are moved into the members, so the body has to read m_name and m_uid; the parameters
// no longer hold the text.
PartFindItem::PartFindItem(QString name, QString uid, PartManagement::AccessoriesType type, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_uid(std::move(uid))
    , m_type(type)
{
    partdialog::initResources();
    // The row paints its own background, under the pointer too.
    setAttribute(Qt::WA_StyledBackground);
    // Rounded until the pointer first passes.
    setStyleSheet(QStringLiteral("QWidget{background-color: #3A3A3A;border-radius: 4px;}"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 8);
    column->setSpacing(0);
    m_line = partdialog::addRowLine(this, column);
    column->addStretch();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_nameLabel = new QLabel(m_name, this);
    m_nameLabel->setObjectName(QStringLiteral("PartFindItemNameTip"));
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_nameLabel);
    row->addStretch();
    m_spinner = partdialog::makeRowSpinner(this, &m_movie);
    row->addWidget(m_spinner);
    m_connectButton = new QPushButton(tr("连接"), this);
    m_connectButton->setObjectName(QStringLiteral("PartFindConnectBtn"));
    m_connectButton->setFixedHeight(23);
    m_connectButton->hide();
    row->addWidget(m_connectButton, 0, Qt::AlignBottom);
    column->addLayout(row);

    m_serialLabel = new QLabel(partdialog::foundRowSerial(m_uid), this);
    m_serialLabel->setObjectName(QStringLiteral("scanTextureLabel"));
    m_serialLabel->setEnabled(false);
    column->addWidget(m_serialLabel);

    connect(m_connectButton, &QPushButton::clicked, this, [this] {
        // The row is put into waiting before the signal goes out. A directly connected slot may
        // report a failure at once, and changes made after the emit would overwrite that result.
        setWaiting(true);
        m_connectButton->hide();
        // Keeps the button hidden when the pointer leaves and comes back, so a waiting row can't
        // be clicked twice.
        m_hoverEnabled = false;
        emit sigClickeConnect(m_name, m_uid, m_type);
    });
}

PartFindItem::~PartFindItem() = default;

void PartFindItem::setWaiting(bool waiting)
{
    m_waiting = waiting;
    partdialog::showRowSpinner(m_spinner, m_movie, waiting);
}

void PartFindItem::setConnectStatus(bool ok)
{
    if (!ok) {
        // This only allows the button again; it reappears the next time the pointer enters the
        // row.
        m_hoverEnabled = true;
        setWaiting(false);
    }
}

void PartFindItem::setOperationEnabled(bool enabled)
{
    // Only the flag changes. A button already on show stays until the pointer leaves.
    m_hoverEnabled = enabled;
}

void PartFindItem::setLineVisible(bool visible)
{
    m_line->setVisible(visible);
}

void PartFindItem::setName(const QString& name)
{
    // The member changes with the label because a later click emits m_name, not the label's text.
    m_name = name;
    m_nameLabel->setText(name);
}

void PartFindItem::setUid(const QString& uid)
{
    m_uid = uid;
    m_serialLabel->setText(partdialog::foundRowSerial(uid));
}

void PartFindItem::enterEvent(QEvent* event)
{
    partdialog::showRowHover(this, m_connectButton, true, m_hoverEnabled);
    QWidget::enterEvent(event);
}

void PartFindItem::leaveEvent(QEvent* event)
{
    partdialog::showRowHover(this, m_connectButton, false, m_hoverEnabled);
    QWidget::leaveEvent(event);
}

void PartFindItem::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_connectButton->setText(tr("连接"));
        m_connectButton->setFixedHeight(23);
    }
    QWidget::changeEvent(event);
}
