/*
 * Builds a fixed-size dialog from nested layouts: a title bar, a line of instructions, and a
 * picture with a mock-up of the scanner's USB prompt laid over it. The constructor creates the
 * widgets without their texts and ends with retranslate(), which fills them in; changeEvent()
 * calls the same method when the interface language changes. paintEvent() draws the panel behind
 * the widgets. The pictured buttons are plain labels, so the title bar's close signal is the only
 * one connected here.
 */
#include "QuendaProjImportUnconnectDialog.h"

#include "NlShadowPanel.h"
#include "WidgetTitleBar.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>


// Q_INIT_RESOURCE must be used outside any namespace.
static void initUnconnectResources()
{
    // A resource linked in from a static library is not registered by itself; without this call
    // the ":/res/..." pictures could come out as null pixmaps.
    Q_INIT_RESOURCE(quendaunconnect);
}

namespace {

// The QWidget selector also reaches child widgets, so a child that needs another background must
// set its own sheet, which wins over its parent's.
const QString kBodyStyle = QStringLiteral("QWidget{ background-color: #474747; }");
const QString kPadding = QStringLiteral("padding-left: 15px; padding-right: 15px;");

// Makes a centred label of fixed size. The parent owns it; the caller still has to add it to a
// layout or place it by hand.
QLabel* fixedLabel(QWidget* parent, const QSize& size, const QString& objectName, const QString& style)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size);
    label->setObjectName(objectName);
    label->setStyleSheet(style);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Gives a new item on each call, because the layout it is added to takes ownership and an item
// cannot sit in two layouts.
QSpacerItem* promptSpacer()
{
    return new QSpacerItem(8, 16, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

QuendaProjImportUnconnectDialog::QuendaProjImportUnconnectDialog(QWidget* parent)
    : QDialog(parent)
{
    // Has to come before the first QPixmap below is loaded.
    initUnconnectResources();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // Lets the area around the rounded panel show through. On Windows this works only together
    // with the frameless flag set above.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(560, 369);
    // Light text on the dark body; the application's sheet may say more.
    setStyleSheet(kBodyStyle + QStringLiteral(" QLabel{ color: #FFFFFF; }"));

    auto* mainLayout = new QVBoxLayout(this);
    // Left, top, right, bottom. Each margin is wider than m_shadowMargin (6), so the child widgets
    // stay clear of the shadow ring that paintEvent() draws.
    mainLayout->setContentsMargins(15, 10, 10, 15);

    m_titleBar = new WidgetTitleBar(this, true, false);
    m_titleBar->setFixedHeight(50);
    m_titleBar->setMaxBtnHidden(true);
    m_titleBar->setHideBtnHidden(true);
    m_titleBar->setStyleSheet(kBodyStyle);
    m_titleBar->setStyleSheet(QStringLiteral(
        "QLabel{ border:null; color:#FFFFFF; font-size: 18px; background-color: transparent;}"));
    // Closing a visible QDialog rejects it, so a modal exec() returns Rejected.
    connect(m_titleBar, &WidgetTitleBar::sigClose, this, &QDialog::close);
    mainLayout->addWidget(m_titleBar);
    mainLayout->addStretch();

    m_contentLabel = new QLabel(this);
    m_contentLabel->setWordWrap(true);
    m_contentLabel->setObjectName(QStringLiteral("QuendaProjImportUnconnectDialogContentLabel"));
    m_contentLabel->setStyleSheet(kPadding);
    mainLayout->addWidget(m_contentLabel);
    mainLayout->addStretch();

    auto* pictureLabel = new QLabel(this);
    pictureLabel->setStyleSheet(kPadding);
    pictureLabel->setPixmap(QPixmap(QStringLiteral(":/res/icon/button/image_quenda_bg.png")));
    // The pixmap is stretched to the label: the width comes from the layout (560 - 15 - 10 = 535)
    // and the height is fixed at 256, so the picture's own proportions are not kept.
    pictureLabel->setScaledContents(true);
    pictureLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pictureLabel->setFixedHeight(256);
    mainLayout->addWidget(pictureLabel);
    mainLayout->addStretch();
    mainLayout->addStretch();

    // The scanner's USB prompt, drawn over the picture.
    auto* pictureLayout = new QVBoxLayout(pictureLabel);
    // This aligns the layout itself within the label: it shrinks to the prompt's size and sits at
    // the bottom centre of the picture instead of filling it.
    pictureLayout->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    auto* prompt = new QFrame(pictureLabel);
    prompt->setFixedSize(274, 196);
    // Applies to the labels inside the prompt as well; the title label takes its background from
    // here, while the option and button labels override it.
    prompt->setStyleSheet(QStringLiteral("QWidget { border-radius: 8px; background-color: #363636; }"));
    pictureLayout->addWidget(prompt);

    auto* promptLayout = new QVBoxLayout(prompt);
    promptLayout->setContentsMargins(5, 5, 5, 5);
    promptLayout->setAlignment(Qt::AlignCenter);

    m_promptTitleLabel = new QLabel(prompt);
    m_promptTitleLabel->setAlignment(Qt::AlignCenter);
    m_promptTitleLabel->setFixedHeight(40);
    m_promptTitleLabel->setObjectName(QStringLiteral("QuendaProjImportUnconnectDialogTitleLabel2"));
    promptLayout->addWidget(m_promptTitleLabel);
    promptLayout->addStretch();

    auto* optionRow = new QHBoxLayout;
    optionRow->setAlignment(Qt::AlignCenter);
    optionRow->addStretch();
    const QSize boxSize(116, 42);
    // The box carries only the tint and the check mark. A QLabel shows either a pixmap or a text,
    // so the option's text needs a label of its own. The alpha of 51 out of 255 makes the red 20 %
    // opaque.
    m_leftBaseLabel = fixedLabel(prompt, boxSize, QStringLiteral("QuendaProjImportUnconnectDialogLeftBase"),
                                 QStringLiteral("border-radius: 3px; background-color: rgba(230, 69, 69, 51);"));
    m_leftBaseLabel->setIndent(10);
    const QPixmap check(QStringLiteral(":/res/icon/button/icon_window_select.png"));
    m_leftBaseLabel->setPixmap(check);
    // The left and top margins leave a rectangle of just the pixmap's size, which pushes the check
    // mark into the lower right corner. A 20x20 mark, for example, gives margins of 96 and 22 in
    // the 116x42 box.
    m_leftBaseLabel->setContentsMargins(boxSize.width() - check.width(), boxSize.height() - check.height(), 0, 0);
    optionRow->addWidget(m_leftBaseLabel);
    optionRow->addStretch();
    optionRow->addItem(promptSpacer());
    m_rightLabel = fixedLabel(prompt, boxSize, QStringLiteral("QuendaProjImportUnconnectDialogRight"),
                              QStringLiteral("border-radius: 3px; background-color: #454545;"));
    m_rightLabel->setWordWrap(true);
    optionRow->addWidget(m_rightLabel);
    optionRow->addStretch();
    promptLayout->addLayout(optionRow);

    // The left option's text lies over its box, at the box's centre.
    m_leftTextLabel = fixedLabel(m_leftBaseLabel, QSize(100, 34), QStringLiteral("QuendaProjImportUnconnectDialogLeft"),
                                 QStringLiteral("border-radius: 3px; background-color: rgba(230, 69, 69, 0);"));
    // The label is a child of the box and in no layout, so it moves with the box but must be
    // positioned by hand. Its background has alpha 0 to keep the tint and the check mark visible.
    m_leftTextLabel->setTextFormat(Qt::RichText);
    m_leftTextLabel->setWordWrap(true);
    // (116 - 100) / 2 = 8 and (42 - 34) / 2 = 4, relative to the box. The 100 and 34 repeat the
    // label's size above and must change with it.
    m_leftTextLabel->move((boxSize.width() - 100) / 2, (boxSize.height() - 34) / 2);
    m_leftTextLabel->raise();

    promptLayout->addStretch();
    promptLayout->addItem(promptSpacer());

    m_yesLabel = fixedLabel(prompt, QSize(236, 30), QStringLiteral("QuendaProjImportUnconnectDialogYes"),
                            QStringLiteral("border-radius: 3px;background-color: #E64545;"));
    m_noLabel = fixedLabel(prompt, QSize(236, 30), QStringLiteral("QuendaProjImportUnconnectDialogNo"),
                           QStringLiteral("border-radius: 3px;background-color: #363636;"));
    // Each button gets a row of its own so that it is centred at its fixed width; addLayout()
    // hands the row to promptLayout.
    for (QLabel* button : {m_yesLabel, m_noLabel}) {
        auto* row = new QHBoxLayout;
        row->setAlignment(Qt::AlignCenter);
        row->addWidget(button);
        promptLayout->addLayout(row);
    }

    // The prompt's own small type, as on the scanner's screen.
    QFont promptFont = font();
    promptFont.setPixelSize(12);
    for (QLabel* label : {m_leftTextLabel, m_rightLabel, m_yesLabel, m_noLabel}) {
        label->setFont(promptFont);
    }
    // The same font object is reused at a larger size; the labels set before keep their 12 pixels,
    // since setFont() copies the font.
    promptFont.setPixelSize(14);
    m_promptTitleLabel->setFont(promptFont);
    m_contentLabel->setFont(promptFont);

    // Must stay last: it uses the title bar and the labels without null checks.
    retranslate();
}

QuendaProjImportUnconnectDialog::~QuendaProjImportUnconnectDialog() = default;

// Sets every text anew. The source strings are the translation keys and are shown as they stand
// when the current language has no translation for them.
void QuendaProjImportUnconnectDialog::retranslate()
{
    m_titleBar->setTitle(tr("导入QUENDA工程"));
    m_contentLabel->setText(tr("请连接QUENDA设备，并选择「传输文件」模式"));
    m_promptTitleLabel->setText(tr("USB用于"));
    m_leftTextLabel->setText(tr("文件传输"));
    m_rightLabel->setText(tr("仅当测头使用"));
    m_yesLabel->setText(tr("确定"));
    m_noLabel->setText(tr("取消"));
}

void QuendaProjImportUnconnectDialog::changeEvent(QEvent* event)
{
    // Setting the style sheet in the constructor also causes change events, at a time when the
    // labels are still null; the type check keeps those away from retranslate().
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QDialog::changeEvent(event);
}

void QuendaProjImportUnconnectDialog::paintEvent(QPaintEvent* /*event*/)
{
    // The shadow rings only where the desktop blends them with what lies
    // below; elsewhere the margin takes the panel's colour.
    QPainter painter(this);
    // The panel colour repeats the one in kBodyStyle, so that the child widgets' backgrounds merge
    // with the panel; change both together.
    paintShadowedPanel(painter, size(), m_shadowMargin, QColor(QStringLiteral("#474747")), 6.0, 8.0);
}
