/*
 * Turns a small JSON file into checked workload sizes and grade limits, and maps a score to a
 * grade. Loading caps the file size and hands the text to the parser, which reads three optional
 * groups into a working copy and assigns it to the caller's object only after every check has
 * passed. The helpers share one convention: a missing key is a success that leaves the value
 * alone, while a wrong one fills the error text and returns false.
 */
#include "PerfThresholds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace {

// The file is small; anything larger is not a thresholds file.
constexpr qint64 kMaxFileBytes = 64 * 1024;

bool readInt(const QJsonObject& group, const char* groupName, const char* key, int low, int high, int& value,
             QString& error)
{
    // Only a missing key counts as left out; an explicit null is a value of the wrong type and is
    // rejected below.
    const QJsonValue v = group.value(QLatin1String(key));
    if (v.isUndefined()) {
        return true;
    }
    // JSON has a single number type, so whole numbers are recognised by value: 12.0 passes and
    // 12.5 does not. The range test comes before the cast, so the conversion to int cannot
    // overflow.
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || d != std::floor(d) || d < low || d > high) {
        error = QStringLiteral("%1.%2 must be a whole number from %3 to %4")
                    .arg(QLatin1String(groupName), QLatin1String(key))
                    .arg(low)
                    .arg(high);
        return false;
    }
    value = static_cast<int>(d);
    return true;
}

bool readPositive(const QJsonObject& group, const char* groupName, const char* key, double& value, QString& error)
{
    const QJsonValue v = group.value(QLatin1String(key));
    if (v.isUndefined()) {
        return true;
    }
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || !std::isfinite(d) || d <= 0.0) {
        error = QStringLiteral("%1.%2 must be a number above 0").arg(QLatin1String(groupName), QLatin1String(key));
        return false;
    }
    value = d;
    return true;
}

bool readGroup(const QJsonObject& root, const char* name, QJsonObject& group, QString& error)
{
    const QJsonValue v = root.value(QLatin1String(name));
    if (v.isUndefined()) {
        // An empty group makes each later key lookup come back undefined, so a missing group acts
        // like one with no keys.
        group = QJsonObject();
        return true;
    }
    if (!v.isObject()) {
        error = QStringLiteral("%1 must be an object").arg(QLatin1String(name));
        return false;
    }
    group = v.toObject();
    return true;
}

} // namespace

int PerfThresholds::gradeFor(double score) const
{
    // Limits are inclusive and tested from the top, which relies on their falling order. With the
    // built-in values 1.6 gives 1, 1.59 gives 2, 0.5 gives 3 and 0.49 gives 4.
    if (score >= excellent) {
        return 1;
    }
    if (score >= good) {
        return 2;
    }
    if (score >= medium) {
        return 3;
    }
    return 4;
}

bool PerfThresholds::parse(const QByteArray& json, PerfThresholds& out, QString& error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!doc.isObject()) {
        error = QStringLiteral("the top level must be an object");
        return false;
    }
    const QJsonObject root = doc.object();
    QJsonObject compute;
    QJsonObject render;
    QJsonObject grades;
    if (!readGroup(root, "compute", compute, error) || !readGroup(root, "render", render, error)
        || !readGroup(root, "grades", grades, error)) {
        return false;
    }

    // Upper bounds keep a mistyped file from asking for gigabytes.
    PerfThresholds t = out;
    // The chain stops at the first bad key, so the error names just that one. Starting from the
    // caller's values is what lets omitted keys keep them. The lower bound on points also keeps
    // the voxel size calculation away from a division by zero.
    if (!readInt(compute, "compute", "points", 1000, 5000000, t.points, error)
        || !readInt(compute, "compute", "rounds", 1, 100, t.rounds, error)
        || !readInt(compute, "compute", "icpIterations", 1, 200, t.icpIterations, error)
        || !readPositive(compute, "compute", "referenceSeconds", t.computeReferenceSeconds, error)
        || !readInt(render, "render", "triangles", 100, 20000000, t.triangles, error)
        || !readInt(render, "render", "frames", 1, 10000, t.frames, error)
        || !readInt(render, "render", "width", 16, 8192, t.width, error)
        || !readInt(render, "render", "height", 16, 8192, t.height, error)
        || !readPositive(render, "render", "referenceSeconds", t.renderReferenceSeconds, error)
        || !readPositive(grades, "grades", "excellent", t.excellent, error)
        || !readPositive(grades, "grades", "good", t.good, error)
        || !readPositive(grades, "grades", "medium", t.medium, error)) {
        return false;
    }
    // Checked on the merged values, not on the file alone: with the built-in limits, a file that
    // sets only good to 1.7 is refused because excellent is still 1.6.
    if (!(t.excellent > t.good && t.good > t.medium)) {
        error = QStringLiteral("grades must fall: excellent > good > medium");
        return false;
    }
    out = t;
    return true;
}

bool PerfThresholds::load(const QString& path, PerfThresholds& out, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // Tested before reading, so an oversized file is never pulled into memory. Exactly 65536 bytes
    // is still accepted.
    if (file.size() > kMaxFileBytes) {
        error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxFileBytes);
        return false;
    }
    if (!parse(file.readAll(), out, error)) {
        error = path + QStringLiteral(": ") + error;
        return false;
    }
    return true;
}

QString PerfThresholds::defaultPath()
{
    // Needs the application object to exist, since Qt derives the program folder from it.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("perfprobe/thresholds.json"));
}
