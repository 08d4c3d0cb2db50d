/*
 * Shows a tip in an inner label, broken into lines that fit the widget's width less a fixed side
 * room. The wrap mode is read from the current language once, at construction. Line breaks are
 * fixed when setTipText runs, so the text has to be set again after the width changes.
 */
#include "CalibTipLabel.h"

#include "CalibWidgetRules.h"
#include "LanguageMgr.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Room the label's padding takes from the widget's width.
constexpr int kTipSideRoom = 60;

} // namespace

CalibTipLabel::CalibTipLabel(QWidget* parent)
    : QWidget(parent)
    , m_wrapAtSpaces(calibwidgets::wrapsAtSpaces(LanguageMgr::currentLanguage()))
    , m_infoLabel(new QLabel(this))
{
    m_infoLabel->setObjectName(QStringLiteral("calibTipInfoLabel"));
    m_infoLabel->setAlignment(Qt::AlignCenter);
    m_infoLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch();
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_infoLabel);
    column->addLayout(row);
    column->addStretch();

    // The empty text keeps the label hidden until a first tip is set.
    setTipText(QString());
}

void CalibTipLabel::setTipText(const QString& text)
{
    // The style rules decide the label's font: measure in it.
    m_infoLabel->ensurePolished();
    const QFontMetrics metrics(m_infoLabel->font());
    const QString shown = calibwidgets::wrapTipText(text, width() - kTipSideRoom, m_wrapAtSpaces,
                                                    [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
    m_infoLabel->setText(shown);
    m_infoLabel->setVisible(!shown.isEmpty());
}

// Measures as setTipText does but leaves the label's text alone, and does not split at line breaks
// already in the paragraph.
QString CalibTipLabel::wrapText(const QString& paragraph) const
{
    m_infoLabel->ensurePolished();
    const QFontMetrics metrics(m_infoLabel->font());
    return calibwidgets::wrapParagraph(paragraph, width() - kTipSideRoom, m_wrapAtSpaces,
                                       [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
}
