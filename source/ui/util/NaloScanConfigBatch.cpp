// The special production batch of the laser scanner (model code "0L1"):
// these devices carry the hardware of the later model "3L1", and the scan
// parameters and the calibration treat them as such.

#include "NaloScanConfig.h"

#include <QStringList>

namespace {

// Decides whether a serial number belongs to the special batch, which is made up of two serial
// ranges and a list of single serials. A query enters at isSpecialBatchSerial, which takes the
// table from specialBatch and tries both ranges before it searches the list. The comparisons are
// case sensitive and nothing is trimmed or converted first, so a serial has to arrive in the
// spelling of the table.
struct SerialInterval
{
    QString lower;
    QString upper;
};

struct SpecialBatch
{
    SerialInterval first;
    SerialInterval second;
    QStringList serials;
};

const SpecialBatch& specialBatch()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and the list is not rebuilt for each query.
    static const SpecialBatch batch = {
        {QStringLiteral("A2410001T31020L10"), QStringLiteral("A2410180T31020L10")},
        {QStringLiteral("A2430001T31040L10"), QStringLiteral("A2430060T31040L10")},
        {
        QStringLiteral("A2420003T31030L10"), QStringLiteral("A2420007T31030L10"), QStringLiteral("A2420012T31030L10"),
        QStringLiteral("A2420018T31030L10"), QStringLiteral("A2420021T31030L10"), QStringLiteral("A2420026T31030L10"),
        QStringLiteral("A2420030T31030L10"), QStringLiteral("A2420035T31030L10"), QStringLiteral("A2420041T31030L10"),
        QStringLiteral("A2420044T31030L10"), QStringLiteral("A2420052T31030L10"), QStringLiteral("A2420057T31030L10"),
        QStringLiteral("A2420063T31030L10"), QStringLiteral("A2420068T31030L10"), QStringLiteral("A2420072T31030L10"),
        QStringLiteral("A2420079T31030L10"), QStringLiteral("A2420085T31030L10"), QStringLiteral("A2420091T31030L10"),
        QStringLiteral("A2420096T31030L10"), QStringLiteral("A2420102T31030L10"), QStringLiteral("A2420108T31030L10"),
        QStringLiteral("A2420113T31030L10"), QStringLiteral("A2420119T31030L10"), QStringLiteral("A2420124T31030L10"),
        QStringLiteral("A2420131T31030L10"), QStringLiteral("A2420137T31030L10"), QStringLiteral("A2420142T31030L10"),
        QStringLiteral("A2420149T31030L10"), QStringLiteral("A2420155T31030L10"), QStringLiteral("A2420160T31030L10"),
        QStringLiteral("A2420166T31030L10"), QStringLiteral("A2420171T31030L10"), QStringLiteral("A2420178T31030L10"),
        QStringLiteral("A2420184T31030L10"), QStringLiteral("A2420190T31030L10"), QStringLiteral("A2420197T31030L10"),
        QStringLiteral("A2420203T31030L10"), QStringLiteral("A2420209T31030L10"), QStringLiteral("A2420215T31030L10"),
        },
    };
    return batch;
}

// Qt's text comparison, code unit by code unit; both bounds included.
bool inInterval(const QString& serial, const SerialInterval& interval)
{
    // Text order matches number order only because the digits are zero-padded to one width.
    // "A2410090T31020L10" is inside the first range: its '9' exceeds the '0' of the lower bound,
    // and its earlier '0' is below the '1' of the upper bound.
    return QString::compare(serial, interval.lower, Qt::CaseSensitive) >= 0
        && QString::compare(serial, interval.upper, Qt::CaseSensitive) <= 0;
}

} // namespace

bool NaloScanConfig::isSpecialBatchSerial(const QString& serial)
{
    const SpecialBatch& batch = specialBatch();
    if (inInterval(serial, batch.first) || inInterval(serial, batch.second)) {
        return true;
    }
    // The listed serials have gaps, so they cannot be turned into a range: A2420003T31030L10 is
    // in, A2420004T31030L10 is not. An empty serial sorts below both ranges and ends here with
    // false.
    return batch.serials.contains(serial, Qt::CaseSensitive);
}
