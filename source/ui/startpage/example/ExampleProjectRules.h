#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtGlobal>

// Names, places and plain rules of the example project: where its skeleton
// and the checksum of its data lie beside the program, where it is
// installed, the address of its data and the reading of the download's
// progress.
namespace exampleproject {

// Folder and root file stem of the example project.
QString name(); // "Project_Example"
// File name of the data archive on the download server and of its
// checksum beside the program.
QString dataArchiveName(); // "project_example.zip"

// <program folder>/res/Project_Example.zip
QString skeletonArchivePath();
// <program folder>/res/project_example.zip.sha256
QString checksumPath();
// <program folder>/res/project_example.zip: the data the program carries,
// taken when no download address is set.
QString bundledDataPath();
// The configured save path, by default "Projects" under the per-user data
// folder (native separators).
QString projectsFolder();
// <projectsFolder>/Project_Example/Project_Example.nalo (native separators).
QString projectFilePath(const QString& projectsFolder);

// The setting that holds the download server's base address (group
// "common"); it has no default.
QString baseUrlKey(); // "demoServerLink"
QString configuredBaseUrl();

// The address of the data archive: base + "/model/" + "project_example.zip".
// Refused (an invalid address, with the reason in *why) when base is empty
// or malformed, has no host, or is not https; plain http is taken only for
// a literal loopback address.
QUrl dataUrl(const QString& base, QString* why);

// Fraction of the download done, in [0, 1]; 0 while the total is unknown
// (0 or -1) or nothing was received.
double progressFraction(qint64 received, qint64 total);
// The smallest fraction a running download shows, so that its row reads as
// started (a row at 0 is idle).
constexpr double kStartedFraction = 0.0001;

// The 64-digit SHA-256 of a checksum file in the form "sha256sum" writes
// ("<hex>  <name>"), in lower case; empty when the text holds none.
QByteArray parseChecksum(const QByteArray& text);
// SHA-256 of the file in lower-case hexadecimal; empty when unreadable.
QByteArray fileSha256(const QString& path);

// Writes "hasData" into the marker ".demo" of the project folder, keeping
// its other members; false when the marker cannot be written.
bool writeHasData(const QString& projectFolder, bool hasData);

} // namespace exampleproject
