/*
 * Gathers the calibration file paths to compare and then decides whether a scan may go on. The
 * functions only build paths and compare values; reading the files and computing their digests is
 * left to the caller, who passes the results in as Inputs.
 */
#include "ContinueScanRules.h"

#include "NaloScanGlobal.h"

#include <algorithm>

namespace continuescan {

bool parseParamIndex(const std::string& text, int& count)
{
    bool ok = false;
    // On failure count keeps its old value, so the caller must check the result.
    const int value = QString::fromStdString(text).toInt(&ok, 10);
    if (ok) {
        count = value;
    }
    return ok;
}

QStringList referenceParamFiles(const QString& folder, int count)
{
    QStringList files;
    if (count < 0) {
        return files;
    }
    files << folder + QStringLiteral("/param/Pl.bin");
    // The count comes from the project file: a huge one (a damaged or
    // crafted file) must not make a list that exhausts memory.
    count = std::min(count, kMaxParamFolders);
    // Folder 0 carries no number, so a count of 3 gives param, param1 and param2.
    for (int k = 1; k < count; ++k) {
        files << folder + QStringLiteral("/param%1/Pl.bin").arg(k);
    }
    return files;
}

QString connectedParamFile(const QString& parameterFolder)
{
    return parameterFolder.isEmpty() ? QString() : parameterFolder + QStringLiteral("/Pl.bin");
}

Decision decide(const Inputs& inputs)
{
    if (!inputs.scannerConnected) {
        return Decision::NoScanner;
    }
    if (!inputs.connectedDigest.isEmpty()) {
        for (const QString& digest : inputs.referenceDigests) {
            if (digest == inputs.connectedDigest) {
                return Decision::Allowed;
            }
        }
    }
    // Reached also when no digest matched or the connected one is empty.
    if (!inputs.recordedSerial.isEmpty() &&
        NaloScanGlobal::deviceSeriesFromSerial(inputs.recordedSerial) == kCompanionSeries &&
        inputs.recordedSerial == inputs.connectedSerial) {
        return Decision::Allowed;
    }
    return Decision::Refused;
}

} // namespace continuescan
