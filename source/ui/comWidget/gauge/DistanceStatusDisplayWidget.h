#pragma once

#include "DistanceGaugeRules.h"
#include "DistanceThresholdSource.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

class HistogramWidget;
class QHBoxLayout;
class QLabel;
class WordDisplay;

// The scanning-distance gauge: how the depth samples of the current frame
// spread over the scanner's working distances, as five stacked histograms
// from near to far, each with its word, and six distance marks on the
// right. All calls on the GUI thread.
class DistanceStatusDisplayWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DistanceStatusDisplayWidget(QWidget* parent = nullptr,
                                         DistanceThresholdSource source = cameraManagerThresholdSource());
    ~DistanceStatusDisplayWidget() override;

    // The depth histogram of a frame (entry i: samples at i mm) with the
    // scan parameters "scan_pattern", "scan_accuracy", "scan_mode" and
    // "scan_object" as decimal text. Nothing changes for an empty histogram,
    // a parameter that is no number or parameters without a threshold
    // record.
    void updateDepthHistogram(std::vector<int> histogram, QString pattern, QString accuracy, QString mode,
                              QString object);
    // Rewrites the six distance marks from the current threshold record;
    // they stay as they are without one.
    void updateScaleLabels();
    void setBarColor(const QColor& color);
    void retranslate();

    QColor barColor() const { return m_barColor; }
    HistogramWidget* histogram(int zone) const { return m_histograms[zone]; }
    WordDisplay* word(int zone) const { return m_words[zone]; }
    QLabel* scaleLabel(int index) const { return m_scaleLabels[index]; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitScaleLabels();

    DistanceThresholdSource m_source;
    QHBoxLayout* m_mainLayout = nullptr;
    std::array<HistogramWidget*, gaugerules::kZones> m_histograms{};
    std::array<WordDisplay*, gaugerules::kZones> m_words{};
    std::array<QLabel*, gaugerules::kMarks> m_scaleLabels{};
    QColor m_barColor;
};
