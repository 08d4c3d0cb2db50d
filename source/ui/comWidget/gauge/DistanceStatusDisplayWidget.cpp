/*
 * Shows how a frame's depth samples spread over five zones and labels the distances beside them.
 * updateDepthHistogram finds the threshold record for the scan parameters, has the gauge rules bin
 * and scale the samples, and passes colour and fractions to the histogram widgets.
 * updateScaleLabels takes the marks from the current record instead, so bars and marks are
 * refreshed by separate calls. Both get their records from the source given at construction.
 */
#include "DistanceStatusDisplayWidget.h"

#include "HistogramWidget.h"
#include "LogRecord.h"
#include "WordDisplay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Indexed by zone, near to far. The macro only marks the words for translation; tr() looks them up
// when they are set, so the context here must stay the class name.
const char* const kZoneWords[gaugerules::kZones] = {
    QT_TRANSLATE_NOOP("DistanceStatusDisplayWidget", "太近"),
    QT_TRANSLATE_NOOP("DistanceStatusDisplayWidget", "最佳"),
    QT_TRANSLATE_NOOP("DistanceStatusDisplayWidget", "较好"),
    QT_TRANSLATE_NOOP("DistanceStatusDisplayWidget", "较远"),
    QT_TRANSLATE_NOOP("DistanceStatusDisplayWidget", "太远"),
};

// Text that is empty, not decimal or too large for an int gives false.
bool toInt(const QString& text, int& out)
{
    bool ok = false;
    out = text.toInt(&ok, 10);
    return ok;
}

} // namespace

DistanceStatusDisplayWidget::DistanceStatusDisplayWidget(QWidget* parent, DistanceThresholdSource source)
    : QWidget(parent)
    , m_source(std::move(source))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    m_mainLayout = new QHBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(8);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 9, 0, 9);
    left->setSpacing(2);
    for (int zone = 0; zone < gaugerules::kZones; ++zone) {
        // With this widget as parent, Qt deletes the children along with it.
        m_histograms[zone] = new HistogramWidget(this);
        m_histograms[zone]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_words[zone] = new WordDisplay(this);
        m_words[zone]->setText(tr(kZoneWords[zone]));
        m_words[zone]->setFixedWidth(20);
        m_words[zone]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(m_words[zone]);
        row->addWidget(m_histograms[zone]);
        left->addLayout(row);
    }

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    for (int i = 0; i < gaugerules::kMarks; ++i) {
        m_scaleLabels[i] = new QLabel(QStringLiteral("0mm"), this);
        m_scaleLabels[i]->setObjectName(QStringLiteral("scaleLabel"));
        m_scaleLabels[i]->setFixedHeight(18);
        // A stretch before every mark but the first puts the first at the top, the last at the
        // bottom and equal gaps between.
        if (i > 0) {
            right->addStretch();
        }
        right->addWidget(m_scaleLabels[i]);
    }

    m_mainLayout->addLayout(left);
    m_mainLayout->addLayout(right);
    // Must follow the loop above, because it measures all six labels.
    fitScaleLabels();
}

DistanceStatusDisplayWidget::~DistanceStatusDisplayWidget()
{
    NL_DEBUG << "~DistanceStatusDisplayWidget end";
}

void DistanceStatusDisplayWidget::updateDepthHistogram(std::vector<int> histogram, QString pattern,
                                                       QString accuracy, QString mode, QString object)
{
    if (histogram.empty()) {
        return;
    }
    int p = 0;
    int a = 0;
    int m = 0;
    int o = 0;
    ScanParamThreshold record;
    // An empty std::function throws when called, so lookup is tested before use. The parameters
    // are parsed first, and one bad text stops the update with the old bars still showing.
    if (!toInt(pattern, p) || !toInt(accuracy, a) || !toInt(mode, m) || !toInt(object, o) || !m_source.lookup
        || !m_source.lookup(p, a, m, o, record)) {
        return;
    }

    const gaugerules::Binning binning = gaugerules::binDepthHistogram(histogram, record);
    // A frame without samples clears the bars but keeps their colour. A nonzero total can still
    // give empty bars, since it includes samples outside the counted spans.
    if (binning.total == 0) {
        for (HistogramWidget* h : m_histograms) {
            h->setData(HistogramWidget::Values{});
        }
        return;
    }
    // The colour goes first because setColor does not repaint; the setData calls below do, and
    // show both together.
    setBarColor(gaugerules::zoneColor(binning.dominantZone));
    const gaugerules::ZoneValues values = gaugerules::normalise(binning.counts);
    for (int zone = 0; zone < gaugerules::kZones; ++zone) {
        m_histograms[zone]->setData(values[zone]);
    }
}

void DistanceStatusDisplayWidget::updateScaleLabels()
{
    ScanParamThreshold record;
    if (!m_source.current || !m_source.current(record)) {
        return;
    }
    const std::array<int, gaugerules::kMarks> marks = gaugerules::scaleMarks(record);
    for (int i = 0; i < gaugerules::kMarks; ++i) {
        m_scaleLabels[i]->setText(QStringLiteral("%1mm").arg(marks[i]));
    }
    // New texts may be wider, as when "0mm" becomes "1000mm".
    fitScaleLabels();
}

// The marks' column is as wide as its widest mark in the labels' own
// (styled) font, so "1000mm" shows whole.
void DistanceStatusDisplayWidget::fitScaleLabels()
{
    // Labels are created in index order, so once the last one is set all six exist. A style or
    // font event can arrive before that.
    if (m_scaleLabels.back() == nullptr) {
        return; // still being built
    }
    std::array<int, gaugerules::kMarks> widths{};
    for (int i = 0; i < gaugerules::kMarks; ++i) {
        // Applies the style sheet's font before the metrics are read; otherwise the width could
        // come from another font.
        m_scaleLabels[i]->ensurePolished();
        const QMargins margins = m_scaleLabels[i]->contentsMargins();
        widths[i] = m_scaleLabels[i]->fontMetrics().horizontalAdvance(m_scaleLabels[i]->text()) + margins.left()
                    + margins.right();
    }
    const int width = gaugerules::scaleLabelWidth(widths);
    // All labels get the same width, so the column does not depend on which mark is widest.
    for (QLabel* label : m_scaleLabels) {
        label->setFixedWidth(width);
    }
}

void DistanceStatusDisplayWidget::setBarColor(const QColor& color)
{
    m_barColor = color;
    for (HistogramWidget* h : m_histograms) {
        h->setColor(color);
    }
}

void DistanceStatusDisplayWidget::retranslate()
{
    for (int zone = 0; zone < gaugerules::kZones; ++zone) {
        m_words[zone]->setText(tr(kZoneWords[zone]));
    }
}

void DistanceStatusDisplayWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    } else if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        // Another font (the gauge's own, one it inherits, or the style's)
        // measures the marks anew.
        fitScaleLabels();
    }
    // The base class still gets each event after the gauge has reacted.
    QWidget::changeEvent(event);
}
