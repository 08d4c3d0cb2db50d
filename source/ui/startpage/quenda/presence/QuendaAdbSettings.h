#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// How the USB reset reaches adb. Both values live in the user configuration
// (group "quenda"): "adbPath", the adb program (empty: "adb" found once on
// the program search path), and "shellAccessCode", the argument the
// scanner's shell takes before its USB mode may change. The code has no
// built-in value and is never written to a log.
struct QuendaAdbSettings
{
    QString adbPath;
    QString shellAccessCode;

    static QuendaAdbSettings fromConfig();
    static void saveToConfig(const QuendaAdbSettings& settings);
};

// The adb program to run: the configured path when it is absolute, else the
// configured name (or "adb") looked up on the search path; empty when none
// is found.
QString resolveAdbProgram(const QString& configured);

// Serials that "adb devices" lists, whatever their state; the header, blank
// lines and daemon messages are not serials.
QStringList adbListedSerials(const QByteArray& devicesOutput);

// The argument list of one adb shell command: "-s serial" first when a
// serial is given, then "shell" and the shell arguments.
QStringList adbShellArguments(const QString& serial, const QStringList& shellArguments);

// The shell arguments that switch the scanner's USB configuration off.
QStringList usbConfigOffShellArguments();
