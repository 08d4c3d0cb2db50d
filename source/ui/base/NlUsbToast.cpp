/*
 * Builds a notice bar of a wrapping label, a split line and a close button inside a styled frame.
 * setText sizes the bar to its text, and a click on the button hides it and tells the owner.
 */
#include "NlUsbToast.h"

#include "LogRecord.h"
#include "NlBaseResources.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

NlUsbToast::NlUsbToast(QWidget* parent)
    : QWidget(parent)
{
    nlInitBaseResources();

    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("NlUsbToastWidget"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_frame);

    m_label = new QLabel(m_frame);
    m_label->setObjectName(QStringLiteral("NlUsbToastLabel"));
    m_label->setWordWrap(true);

    auto* splitLine = new QFrame(m_frame);
    splitLine->setObjectName(QStringLiteral("NlUsbToastSplitLine"));
    splitLine->setFrameShape(QFrame::VLine);
    splitLine->setFixedWidth(1);

    m_closeButton = new QPushButton(m_frame);
    m_closeButton->setObjectName(QStringLiteral("NlUsbToastBtn"));
    m_closeButton->setFixedSize(24, 24);

    auto* inner = new QHBoxLayout(m_frame);
    inner->setContentsMargins(20, 12, 12, 12);
    inner->setSpacing(12);
    inner->addWidget(m_label);
    inner->addWidget(splitLine);
    inner->addWidget(m_closeButton);

    connect(m_closeButton, &QPushButton::clicked, this, &NlUsbToast::slotButtonClicked);
}

NlUsbToast::~NlUsbToast()
{
    NL_DEBUG << "~NlUsbToast end";
}

void NlUsbToast::setText(const QString& text)
{
    // Measured in the font the style sheet gives the label, not Qt's default.
    m_label->ensurePolished();
    const QFontMetrics metrics(m_label->font());
    const int textWidth = metrics.boundingRect(text).width();
    // The margins (20 + 12), two gaps of 12, the line (1) and the button (24) take 81 of the 82
    // pixels added to the text.
    setFixedWidth(qMin(400, textWidth + 82));
    // 318 is 400 less 82. A text of 300 gives a bar of 382 and is measured at 300; one of 500
    // gives 400 and wraps at 318.
    const int wrapWidth = textWidth + 82 > 400 ? 318 : textWidth;
    const int textHeight = metrics.boundingRect(QRect(0, 0, wrapWidth, 100000), Qt::TextWordWrap, text).height();
    m_label->setMinimumHeight(textHeight);
    m_label->setText(text);
    adjustSize();
}

void NlUsbToast::slotButtonClicked()
{
    // Hidden first, so slots of sigClose find the bar already gone from view.
    hide();
    emit sigClose();
}
