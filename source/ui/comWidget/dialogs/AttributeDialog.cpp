/*
 * Lays out a project's details once, in the constructor, from the values passed in; nothing is
 * refreshed later. Text widths are measured first, so that the caption and the path fit one row
 * and a long path is shortened. The picture is scaled and then cut to rounded corners with a mask.
 * A click on the path goes through openLocation, which decides whether anything is opened.
 */
#include "AttributeDialog.h"

#include "ClickLabel.h"
#include "LogRecord.h"
#include "NaloUtil.h"
#include "NlShadowPanel.h"
#include "WidgetTitleBar.h"

#include <QBitmap>
#include <QColor>
#include <QDebug>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {
constexpr int kPictureSide = 240;
constexpr int kRowWidth = 250;

// Measured in the font the style sheet gives the label.
int textWidth(QLabel* label, const QString& text)
{
    // Before a widget is first shown, font() may still lack the style sheet's font; polishing
    // applies it. Callers set the object name first, because style rules can select by it.
    label->ensurePolished();
    return QFontMetrics(label->font()).boundingRect(text).width();
}
} // namespace

AttributeDialog::AttributeDialog(const QString& savePath, const QString& picturePath, int modelCount, QWidget* parent)
    : QDialog(parent)
    , m_savePath(savePath)
    , m_picturePath(picturePath)
    , m_modelCount(modelCount)
{
    setFixedSize(286, 358);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without a system frame, paintEvent has to supply the panel and its shadow.
    setWindowFlags(Qt::FramelessWindowHint);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(10, 10, 10, 10);
    m_layout->setSpacing(0);

    m_titleBar = new WidgetTitleBar(this, false, false);
    connect(m_titleBar, &WidgetTitleBar::sigClose, this, &QDialog::close);
    m_titleBar->setTitle(tr("工程详情"));
    m_titleBar->setMaxBtnHidden(true);
    m_titleBar->setHideBtnHidden(true);
    m_layout->addWidget(m_titleBar);

    auto* countRow = new QHBoxLayout();
    countRow->setContentsMargins(15, 5, 0, 0);
    countRow->setSpacing(0);
    m_countCaption = new QLabel(this);
    m_countCaption->setObjectName(QStringLiteral("AttributeDialogSizeTip"));
    const QString countText = tr("模型数量") + QStringLiteral(":");
    m_countCaption->setText(countText);
    m_countCaption->setFixedWidth(textWidth(m_countCaption, countText));
    m_countLabel = new QLabel(QString::number(m_modelCount), this);
    m_countLabel->setObjectName(QStringLiteral("AttributeDialogSizeLabel"));
    countRow->addWidget(m_countCaption);
    countRow->addWidget(m_countLabel);
    countRow->addStretch();
    m_layout->addLayout(countRow);

    auto* pathRow = new QHBoxLayout();
    pathRow->setContentsMargins(15, 5, 0, 7);
    pathRow->setSpacing(0);
    m_pathCaption = new QLabel(this);
    m_pathCaption->setObjectName(QStringLiteral("AttributeDialogFileTip"));
    const QString pathText = tr("文件保存地址") + QStringLiteral(":");
    m_pathCaption->setText(pathText);
    const int captionWidth = textWidth(m_pathCaption, pathText);
    m_pathCaption->setFixedWidth(captionWidth);
    m_pathLabel = new ClickLabel(this);
    m_pathLabel->setObjectName(QStringLiteral("AttributeDialogFileLabel"));
    // Caption and path share kRowWidth: a caption of 90 leaves 160 for the path, and one of 260
    // leaves 0 instead of a negative width.
    const int labelWidth = qMax(0, kRowWidth - captionWidth);
    m_pathLabel->setFixedWidth(labelWidth);
    m_pathLabel->ensurePolished();
    if (textWidth(m_pathLabel, m_savePath) > labelWidth) {
        // Only the displayed text is shortened. The tooltip and the click handler keep using the
        // full m_savePath.
        m_pathLabel->setText(QFontMetrics(m_pathLabel->font()).elidedText(m_savePath, Qt::ElideRight, labelWidth));
        m_pathLabel->setToolTip(m_savePath);
    } else {
        m_pathLabel->setText(m_savePath);
    }
    connect(m_pathLabel, &ClickLabel::sigClicked, this, [this]() { openLocation(m_savePath); });
    pathRow->addWidget(m_pathCaption);
    pathRow->addWidget(m_pathLabel);
    pathRow->addStretch();
    m_layout->addLayout(pathRow);

    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setObjectName(QStringLiteral("AttributeDialogPicture"));
    m_pictureLabel->setFixedSize(kPictureSide, kPictureSide);
    m_layout->addWidget(m_pictureLabel, 0, Qt::AlignHCenter);
    m_layout->addStretch();

    if (m_picturePath.isEmpty()) {
        // Grey placeholder (black.qss).
        m_pictureLabel->setProperty("empty", true);
        return;
    }
    // A missing or unreadable file gives a null pixmap, and the label then stays without a
    // picture.
    QPixmap picture(m_picturePath);
    if (picture.isNull()) {
        return;
    }
    // In a mask, white pixels are transparent and black ones opaque. The bitmap starts fully
    // transparent, and the black rounded rectangle marks the part that remains visible.
    QBitmap mask(kPictureSide, kPictureSide);
    mask.fill(Qt::white);
    {
        // The inner block ends the painter before the bitmap is used as a mask; a bitmap should
        // not be read while it is being painted on.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 255));
        painter.drawRoundedRect(0, 0, kPictureSide, kPictureSide, 8, 8);
    }
    // Scaling comes before setMask because the mask must have the pixmap's size. The aspect ratio
    // is ignored, so a 480 x 270 picture is squeezed to 240 x 240.
    picture = picture.scaled(kPictureSide, kPictureSide, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    picture.setMask(mask);
    m_pictureLabel->setPixmap(picture);
}

AttributeDialog::~AttributeDialog()
{
    qDebug() << "~AttributeDialog end";
}

bool AttributeDialog::openLocation(const QString& savePath)
{
    // The location comes from a project record: only a folder is opened,
    // never a file the desktop might run.
    if (savePath.isEmpty() || !QFileInfo(savePath).isDir()) {
        NL_WARN << "Not opened: the project location is not a folder: " << savePath;
        return false;
    }
    NaloUtil::openFolderOrFiles(savePath, QStringList());
    return true;
}

void AttributeDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintShadowedPanel(painter, size(), m_shadowWidth, QColor(QStringLiteral("#474747")), 6.0, 8.0);
}
