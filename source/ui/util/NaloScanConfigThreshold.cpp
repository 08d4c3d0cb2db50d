// Reader of the scan parameter files: per scanner model, scan mode and
// accuracy, the named parameter records of the camera manager.

#include "NaloScanConfig.h"

#include "LogRecord.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonParseError>

namespace {

using ThresholdMap = QMap<QString, QMap<QString, QMap<QString, ScanParamThreshold>>>;

} // namespace

// Fills out with the scan parameters for the scanner that a serial number belongs to. The file is
// unscrambled and parsed, the model code is derived from the serial, and the entries of that model
// are read into out while those of model "000" are gathered separately. Each record passes through
// one shared staging record before it is stored under mode, accuracy and name. The "000" set is
// used only if out is still empty at the end. If the file cannot be read or parsed, out stays as
// it was.
void NaloScanConfig::readScanParamThreshold(QString relativePath, QString serial, ThresholdMap& out)
{
    const QString path = QCoreApplication::applicationDirPath() + relativePath;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Read " << path << " failed.";
        return;
    }
    QByteArray bytes = file.readAll();
    file.close();
    unscrambleParamData(bytes);

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        qCritical() << "Parse scan param json failed: " << error.errorString();
        return;
    }
    if (!doc.isArray()) {
        qCritical() << "Parse scan param json failed: must be array.";
        return;
    }

    // The code is three characters from index 13: "A2410001T31020L10" would give "0L1", but it
    // belongs to the special batch and so gets "3L1". A serial of 13 characters or fewer gives an
    // empty code, which matches no named model.
    const QString modelCode = isSpecialBatchSerial(serial) ? QStringLiteral("3L1") : serial.mid(13, 3);

    // A record object lists only the members that differ from the record
    // object read before it in this call, so one staging record carries the
    // values over from record to record.
    ScanParamThreshold staging;
    auto readRecord = [&staging](const QJsonObject& o) {
        // The name is the one member that is not carried over; otherwise a nameless record would
        // overwrite the one before it. Such a record is stored under the empty name.
        staging.name.clear();
        auto has = [&o](const char* name) { return o.contains(QLatin1String(name)); };
        auto value = [&o](const char* name) { return o.value(QLatin1String(name)); };
        auto toInt = [&](const char* name, int& field) {
            // Absent and invalid differ: an absent member keeps the carried value, a present one
            // of the wrong type is set to 0.
            if (has(name)) {
                field = toIntOr(value(name), 0);
            }
        };
        auto toFloat = [&](const char* name, float& field) {
            if (has(name)) {
                field = static_cast<float>(value(name).toDouble(0.0));
            }
        };
        auto toDouble = [&](const char* name, double& field) {
            if (has(name)) {
                field = value(name).toDouble(0.0);
            }
        };
        auto toBool = [&](const char* name, bool& field) {
            if (has(name)) {
                field = value(name).toBool(false);
            }
        };
        if (has("name")) {
            staging.name = value("name").toString().toStdString();
        }
        toInt("dmin", staging.dmin);
        toInt("dmax", staging.dmax);
        toInt("zmin", staging.zmin);
        toInt("zmax", staging.zmax);
        // Has to come before the 1x5 and 2x members, which refine it. Exposure 8 with exposure2x 4
        // gives 8, 8 and 4; a following record with only exposure 10 sets all three to 10, so the
        // 4 is not carried over.
        if (has("exposure")) {
            staging.exposure = static_cast<float>(value("exposure").toDouble(0.0));
            staging.exposure1x5 = staging.exposure;
            staging.exposure2x = staging.exposure;
        }
        // Same rule as for the exposure: a new gain resets both variants, and the order of these
        // steps matters.
        if (has("gain")) {
            staging.gain = static_cast<float>(value("gain").toDouble(0.0));
            staging.gain1x5 = staging.gain;
            staging.gain2x = staging.gain;
        }
        toInt("gainSteps", staging.gainSteps);
        toFloat("exposure1x5", staging.exposure1x5);
        toFloat("gain1x5", staging.gain1x5);
        toFloat("exposure2x", staging.exposure2x);
        toFloat("gain2x", staging.gain2x);
        toInt("zminRange", staging.zminRange);
        toInt("zmaxRange", staging.zmaxRange);
        toInt("threshold", staging.threshold);
        toInt("multiFrameFusion", staging.multiFrameFusion);
        toBool("startDepthAutoExpose", staging.startDepthAutoExpose);
        toDouble("roiHeightScale", staging.roiHeightScale);
        toDouble("roiWidthScale", staging.roiWidthScale);
        toBool("useDefaultROIArea", staging.useDefaultROIArea);
        toInt("laserLuminance", staging.laserLuminance);
        toInt("fillLightLuminance", staging.fillLightLuminance);
        toInt("fillLightLuminanceMax", staging.fillLightLuminanceMax);
        toInt("fillLightLuminanceMin", staging.fillLightLuminanceMin);
        toInt("previewLaserWeightMax", staging.previewLaserWeightMax);
        toFloat("previewExtractWeight", staging.previewExtractWeight);
        toFloat("targetQuality", staging.targetQuality);
    };

    const QString modelKey = QStringLiteral("model");
    ThresholdMap defaults;
    for (const QJsonValue& element : doc.array()) {
        const QJsonObject entry = element.toObject();
        if (!entry.contains(modelKey)) {
            continue;
        }
        const QString model = entry.value(modelKey).toString();
        ThresholdMap* target = nullptr;
        if (model == QLatin1String("000")) {
            target = &defaults;
        } else if (model == modelCode) {
            target = &out;
        } else {
            // Records of other models are never read, so they do not affect the carried values
            // either. Those of "000" and of the scanner's model do, in the order of the array.
            continue;
        }
        // QJsonObject iterates in sorted key order, not in the order of the file's text. Which
        // record comes before another, and so what it inherits, depends on the mode and accuracy
        // names; renaming one can change the values of others.
        for (auto mode = entry.constBegin(); mode != entry.constEnd(); ++mode) {
            // The model code is itself a member of the entry and must not be taken for a mode.
            if (mode.key() == modelKey || !mode.value().isObject()) {
                continue;
            }
            const QJsonObject accuracies = mode.value().toObject();
            for (auto accuracy = accuracies.constBegin(); accuracy != accuracies.constEnd(); ++accuracy) {
                if (!accuracy.value().isArray()) {
                    continue;
                }
                for (const QJsonValue& record : accuracy.value().toArray()) {
                    readRecord(record.toObject());
                    (*target)[mode.key()][accuracy.key()][QString::fromStdString(staging.name)] = staging;
                }
            }
        }
    }

    // All or nothing: one record for the scanner's model is enough to keep the defaults out, and
    // missing modes are not filled in from "000". Entries the caller left in out have the same
    // effect.
    if (out.isEmpty()) {
        NL_WARN << "Not found scan param threshold for '" << serial << "', use the default '000'";
        out = defaults;
    }
}
