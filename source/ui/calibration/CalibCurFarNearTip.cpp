/*
 * Builds a one-row caption out of three labels, near text, arrow picture and far text, and
 * restyles them on request. The constructor lays the row out once. After that the setters change
 * text, picture, highlight and visibility independently, so the owner can call them in whatever
 * order suits it.
 */
#include "CalibCurFarNearTip.h"

#include "CalibDialogRules.h"

#include "LogRecord.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QVariant>
#include <QVBoxLayout>

CalibCurFarNearTip::CalibCurFarNearTip(QWidget* parent)
    : QWidget(parent)
{
    initUi();
}

CalibCurFarNearTip::~CalibCurFarNearTip()
{
    NL_DEBUG << "~CalibCurFarNearTip end";
}

void CalibCurFarNearTip::initUi()
{
    mainLayout = new QVBoxLayout(this);
    // Flush with the tip's edges: a caption shown alone starts at its left
    // edge, and longer captions keep the whole 280 pixels.
    mainLayout->setContentsMargins(0, 0, 0, 0);
    setObjectName(QStringLiteral("FarNearTip"));
    setFixedSize(280, 50);

    farLabel = new QLabel(this);
    arrowLabel = new QLabel(this);
    nearLabel = new QLabel(this);
    nearLabel->setObjectName(QStringLiteral("DisplayFarNearLbl"));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(nearLabel);
    row->addWidget(arrowLabel);
    row->addWidget(farLabel);
    // The stretch takes up the spare width, so the visible parts stay packed at the left when
    // others are hidden.
    row->addStretch();
    mainLayout->addLayout(row);

    for (QLabel* label : {farLabel, arrowLabel, nearLabel}) {
        label->setMargin(0);
        label->setAttribute(Qt::WA_TranslucentBackground);
    }
}

void CalibCurFarNearTip::setFarText(const QString& text)
{
    farLabel->setText(text);
    farLabel->adjustSize();
}

void CalibCurFarNearTip::setNearText(const QString& text)
{
    nearLabel->setText(text);
    nearLabel->adjustSize();
}

void CalibCurFarNearTip::setArrowPicture(const QString& path)
{
    const QPixmap picture(path);
    if (picture.isNull()) {
        // A path that cannot be loaded is logged, yet the null pixmap is still set below, so the
        // arrow goes blank rather than keeping its previous picture.
        NL_WARN << "far/near tip: no picture at " << path;
    }
    arrowLabel->setPixmap(picture);
}

// The two captions get opposite states from one flag, so exactly one of them is current after a
// call.
void CalibCurFarNearTip::setCurrentMode(bool far)
{
    farLabel->setStyleSheet(calibdialogs::farNearCaptionStyle(far));
    nearLabel->setStyleSheet(calibdialogs::farNearCaptionStyle(!far));
    farLabel->setProperty("isCurMode", far);
    nearLabel->setProperty("isCurMode", !far);
    for (QLabel* label : {farLabel, nearLabel}) {
        // Qt does not re-evaluate style sheet selectors when a dynamic property changes.
        // Unpolishing and polishing again makes rules that depend on isCurMode take effect.
        label->style()->unpolish(label);
        label->style()->polish(label);
    }
}

void CalibCurFarNearTip::setPartsVisible(bool far, bool near, bool arrow)
{
    farLabel->setVisible(far);
    nearLabel->setVisible(near);
    arrowLabel->setVisible(arrow);
}
