#pragma once

#include <QString>
#include <QStringList>

#include <string>

// Whether a recorded scan may be continued with the scanner connected now.
// A scan keeps copies of the scanner's calibration file "Pl.bin" in the
// parameter folders of its own folder; continuing needs the connected
// scanner's file to match one of them, or, for a scanner of the companion
// series, the serial number it was recorded with.
namespace continuescan {

// The device series whose scans are accepted by serial number as well.
constexpr int kCompanionSeries = 0xe0000;

// The decimal value of the scan's "param_index" property; false for text
// that is not a whole number (signs allowed, no other characters).
bool parseParamIndex(const std::string& text, int& count);

// The most calibration folders a scan is looked for in (param up to
// param1023); a scan records one per calibration it was scanned with.
constexpr int kMaxParamFolders = 1024;

// The calibration copies kept with a scan in folder: param/Pl.bin alone for
// a count of 0 or 1, else param/Pl.bin and param1/Pl.bin up to
// param<count-1>/Pl.bin; none for a negative count.
QStringList referenceParamFiles(const QString& folder, int count);

// The connected scanner's calibration file in its parameter folder; empty
// for an empty folder (no file is ever looked up in the working folder).
QString connectedParamFile(const QString& parameterFolder);

enum class Decision
{
    Allowed,   // continue with this scanner
    NoScanner, // no scanner is connected
    Refused    // another scanner, or this one calibrated since
};

struct Inputs
{
    bool scannerConnected = false;
    // Digests of the scan's calibration copies (empty for an unreadable file).
    QStringList referenceDigests;
    // Digest of the connected scanner's calibration file (empty: unreadable).
    QString connectedDigest;
    // The serial the scan was recorded with, and the connected scanner's.
    QString recordedSerial;
    QString connectedSerial;
};

// No scanner never allows; an empty digest never matches (a missing file on
// both sides is no proof of the same calibration); a companion-series scan
// is also allowed when its serial equals the connected one (non-empty).
Decision decide(const Inputs& inputs);

} // namespace continuescan
