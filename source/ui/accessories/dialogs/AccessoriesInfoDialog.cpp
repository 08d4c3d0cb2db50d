/*
 * Builds a fixed-size window with three captioned values and two action buttons. The constructor
 * lays everything out once from the strings it is given; afterwards only the left button's text
 * changes, through setConnected. Either action button emits its signal and then closes the window,
 * while the title button closes without a signal, so a caller running the window modally can tell
 * the three outcomes apart.
 */
#include "AccessoriesInfoDialog.h"

#include "NlShadowPanel.h"
#include "PartDialogRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

QLabel* infoLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("AccessoriesInfoLabel"));
    return label;
}

// Caption (right-aligned), value, stretch.
QHBoxLayout* infoRow(QLabel* caption, QLabel* value)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(caption);
    row->addWidget(value);
    row->addStretch();
    return row;
}

// The captions are 100 pixels wide, or as wide as the widest caption of a
// language that needs more.
void setCaptionWidth(const std::initializer_list<QLabel*>& captions)
{
    // Two passes: the first finds the width, the second gives it to every caption, so the values
    // line up in one column. Captions of 60, 80 and 130 pixels give max(100, 62, 82, 132) = 132;
    // captions of 60, 70 and 80 stay at 100.
    int width = 100;
    for (QLabel* caption : captions) {
        // A style sheet's font reaches a label when it is polished, normally at first show.
        // Measuring before that could use the wrong font and cut the caption off.
        caption->ensurePolished();
        width = std::max(width, caption->fontMetrics().horizontalAdvance(caption->text()) + 2);
    }
    for (QLabel* caption : captions) {
        caption->setFixedWidth(width);
    }
}

} // namespace

AccessoriesInfoDialog::AccessoriesInfoDialog(QString name, QString deviceType, QString deviceNumber, QWidget* parent)
    : QDialog(parent)
    , m_name(std::move(name))
    , m_deviceType(std::move(deviceType))
    , m_deviceNumber(std::move(deviceNumber))
{
    setObjectName(QStringLiteral("AccessoriesInfoDialog"));
    // Translucent and frameless together leave the window without a background of its own, so
    // paintEvent has to draw the panel.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(440, 248);
    setStyleSheet(partdialog::styleSheet());

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(24, 20, 24, 0);
    mainLayout->setSpacing(0);

    auto* title = new QLabel(tr("配件信息"), this);
    title->setObjectName(QStringLiteral("AccessoriesInfoTitleLabel"));
    auto* closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("titleCloseBtn"));
    closeButton->setFixedSize(20, 21);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addStretch();
    titleRow->addWidget(closeButton);
    mainLayout->addLayout(titleRow);

    auto* numberValue = infoLabel(partdialog::wrapDeviceNumber(m_deviceNumber), this);
    // The margins leave 440 - 48 = 392 pixels. With the 12-pixel gap and these 200, the captions
    // can grow to 180 before the row gets too wide.
    numberValue->setFixedWidth(200);
    numberValue->setWordWrap(true);
    QLabel* nameCaption = infoLabel(tr("名称") + QStringLiteral(":"), this);
    QLabel* typeCaption = infoLabel(tr("设备类型") + QStringLiteral(":"), this);
    QLabel* numberCaption = infoLabel(tr("设备号") + QStringLiteral(":"), this);
    setCaptionWidth({nameCaption, typeCaption, numberCaption});
    mainLayout->addSpacing(16);
    mainLayout->addLayout(infoRow(nameCaption, infoLabel(m_name, this)));
    mainLayout->addSpacing(12);
    mainLayout->addLayout(infoRow(typeCaption, infoLabel(m_deviceType, this)));
    mainLayout->addSpacing(12);
    mainLayout->addLayout(infoRow(numberCaption, numberValue));
    mainLayout->addStretch();

    m_leftButton = new QPushButton(tr("连接"), this);
    m_leftButton->setObjectName(QStringLiteral("AccessoriesInfoLeftBtn"));
    m_rightButton = new QPushButton(tr("取消配对"), this);
    m_rightButton->setObjectName(QStringLiteral("AccessoriesInfoRightBtn"));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(0);
    buttonRow->addStretch();
    buttonRow->addWidget(m_leftButton);
    buttonRow->addSpacing(12);
    buttonRow->addWidget(m_rightButton);
    buttonRow->addSpacing(8);
    mainLayout->addLayout(buttonRow);
    mainLayout->addSpacing(24);

    // The signal goes out before the close, so a directly connected slot has noted the choice by
    // the time a modal exec returns.
    connect(m_leftButton, &QPushButton::clicked, this, [this] {
        emit sigLeftBtnClick();
        close();
    });
    connect(m_rightButton, &QPushButton::clicked, this, [this] {
        emit sigRightBtnClick();
        close();
    });
}

AccessoriesInfoDialog::~AccessoriesInfoDialog() = default;

// Only the text changes: the button emits the same signal in both states, so the receiver must
// know whether it means connect or disconnect.
void AccessoriesInfoDialog::setConnected(bool connected)
{
    m_leftButton->setText(connected ? tr("断开连接") : tr("连接"));
}

void AccessoriesInfoDialog::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    paintShadowedPanel(painter, size(), m_shadowWidth, QColor(QStringLiteral("#3D3D3D")), 6, 8);
}
