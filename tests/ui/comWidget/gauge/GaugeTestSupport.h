#pragma once

// Helpers of the gauge tests: a threshold source over fixed records that
// counts its lookups, paint counting, translations and pictures.

#include "UiLanguage.h"
#include "DistanceThresholdSource.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QTranslator>
#include <QWidget>

#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace gaugetest {

using nltest::hasHan;
using nltest::useEnglish;

// A record with the four fields the gauge reads.
inline ScanParamThreshold record(int dmin, int dmax, int zminRange, int zmaxRange)
{
    ScanParamThreshold r;
    r.dmin = dmin;
    r.dmax = dmax;
    r.zminRange = zminRange;
    r.zmaxRange = zmaxRange;
    return r;
}

// A depth histogram of size entries with samples at the given distances.
inline std::vector<int> samples(std::size_t size, std::initializer_list<std::pair<int, int>> at)
{
    std::vector<int> h(size, 0);
    for (const auto& a : at) {
        h[static_cast<std::size_t>(a.first)] += a.second;
    }
    return h;
}

// Records by (pattern, accuracy, mode, object); current is the last record
// found.
struct FakeThresholds
{
    std::map<std::tuple<int, int, int, int>, ScanParamThreshold> records;
    int lookups = 0;
    bool hasCurrent = false;
    ScanParamThreshold current;
};

inline DistanceThresholdSource fakeSource(std::shared_ptr<FakeThresholds> fake)
{
    DistanceThresholdSource source;
    source.lookup = [fake](int p, int a, int m, int o, ScanParamThreshold& out) {
        ++fake->lookups;
        const auto it = fake->records.find(std::make_tuple(p, a, m, o));
        if (it == fake->records.end()) {
            return false;
        }
        fake->current = it->second;
        fake->hasCurrent = true;
        out = it->second;
        return true;
    };
    source.current = [fake](ScanParamThreshold& out) {
        if (fake->hasCurrent) {
            out = fake->current;
        }
        return fake->hasCurrent;
    };
    return source;
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject
{
public:
    void watch(QWidget* widget) { widget->installEventFilter(this); }
    int count() const { return m_count; }
    void reset() { m_count = 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++m_count;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_count = 0;
};

// Saves the widget as it looks over the dark window behind it.
inline bool savePicture(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(NALOSCAN_GAUGE_PICTURES));
    const QPixmap grabbed = widget.grab();
    QImage picture(grabbed.size(), QImage::Format_ARGB32);
    picture.fill(QColor(0x38, 0x38, 0x38));
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, grabbed);
    painter.end();
    return picture.save(QStringLiteral(NALOSCAN_GAUGE_PICTURES "/") + name + QStringLiteral(".png"));
}

} // namespace gaugetest
