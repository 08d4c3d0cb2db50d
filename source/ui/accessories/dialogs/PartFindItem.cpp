#include "PartFindItem.h"

#include "PartDialogRules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString kFindStartStyle = QStringLiteral("QWidget{background-color: #3A3A3A;border-radius: 4px;}");
const QString kFindNormalStyle = QStringLiteral("QWidget{background-color: #3A3A3A;}");
const QString kFindHoverStyle = QStringLiteral("QWidget{background-color: #575757;}");
const QString kFindButtonStyle = QStringLiteral("background-color: #FF5557");

} // namespace

PartFindItem::PartFindItem(QString name, QString uid, PartManagement::AccessoriesType type, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_uid(std::move(uid))
    , m_type(type)
{
    partdialog::initResources();
    // The row paints its own background, under the pointer too.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(kFindStartStyle);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 8);
    column->setSpacing(0);
    m_line = new QLabel(this);
    m_line->setObjectName(QStringLiteral("partItemLine"));
    m_line->setFixedHeight(1);
    m_line->setStyleSheet(QStringLiteral("QLabel{ background-color: #666666; }"));
    column->addWidget(m_line);
    column->addStretch();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_nameLabel = new QLabel(m_name, this);
    m_nameLabel->setObjectName(QStringLiteral("PartFindItemNameTip"));
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_nameLabel);
    row->addStretch();
    m_spinner = new QLabel(this);
    m_movie = new QMovie(QStringLiteral(":/res/gif/loading.gif"), QByteArray(), this);
    m_spinner->setMovie(m_movie);
    m_spinner->hide();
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
        setWaiting(true);
        m_connectButton->hide();
        m_hoverEnabled = false;
        emit sigClickeConnect(m_name, m_uid, m_type);
    });
}

PartFindItem::~PartFindItem() = default;

void PartFindItem::setWaiting(bool waiting)
{
    m_waiting = waiting;
    m_spinner->setVisible(waiting);
    if (waiting) {
        m_movie->start();
    } else {
        m_movie->stop();
    }
}

void PartFindItem::setConnectStatus(bool ok)
{
    if (!ok) {
        m_hoverEnabled = true;
        setWaiting(false);
    }
}

void PartFindItem::setOperationEnabled(bool enabled)
{
    m_hoverEnabled = enabled;
}

void PartFindItem::setLineVisible(bool visible)
{
    m_line->setVisible(visible);
}

void PartFindItem::setName(const QString& name)
{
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
    setStyleSheet(kFindHoverStyle);
    m_connectButton->setStyleSheet(kFindButtonStyle);
    if (m_hoverEnabled) {
        m_connectButton->show();
    }
    QWidget::enterEvent(event);
}

void PartFindItem::leaveEvent(QEvent* event)
{
    setStyleSheet(kFindNormalStyle);
    m_connectButton->setStyleSheet(kFindButtonStyle);
    m_connectButton->hide();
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
