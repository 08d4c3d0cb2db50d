/*
 * Decides whether a typed project name can be used, proposes a free name and a location, and picks
 * the scan patterns to offer. checkName and freeDefaultName build their candidate with projectPath
 * and look on the disk, so their answers hold only for the moment of the call.
 */
#include "SavePrjRules.h"

#include "NameRules.h"
#include "NaloScanConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace prjdialog {

namespace {

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

} // namespace

bool isValidName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    for (QChar c : name) {
        if (isLineBreak(c) || namerules::isRefusedCharacter(c)) {
            return false;
        }
    }
    // The early return for an empty name is what allows front() and back() here.
    return !name.front().isSpace() && !name.back().isSpace();
}

NameProblem checkName(const QString& typed, const QString& location)
{
    const QString name = typed.trimmed();
    if (name.isEmpty()) {
        return NameProblem::Empty;
    }
    // Trimming has already removed white space at the ends, so what fails here is ".", ".." or a
    // refused character or line break inside the name.
    if (!isValidName(name)) {
        return NameProblem::BadCharacter;
    }
    if (QFileInfo::exists(projectPath(location, name))) {
        return NameProblem::FolderExists;
    }
    return NameProblem::None;
}

QString defaultName(const QDateTime& now)
{
    return QStringLiteral("Project%1").arg(now.toString(QStringLiteral("MMddyyyyhhmmss")));
}

QString freeDefaultName(const QString& location, const QDateTime& now)
{
    const QString base = defaultName(now);
    QString name = base;
    // The number goes on base, not on the last try: with base and base_(2) taken, the result is
    // base_(3).
    for (int n = 2; QFileInfo::exists(projectPath(location, name)); ++n) {
        name = QStringLiteral("%1_(%2)").arg(base).arg(n);
    }
    return name;
}

QString defaultLocation()
{
    const QStringList data = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    const QString fallback = QDir::toNativeSeparators((data.isEmpty() ? QDir::homePath() : data.first())
                                                     + QStringLiteral("/Projects"));
    return NaloScanConfig::getSavePath(fallback);
}

QString projectPath(const QString& location, const QString& name)
{
    return QStringLiteral("%1/%2").arg(location, name);
}

int scanTypeOfModeIndex(int index)
{
    return index + 1;
}

QList<int> offeredPatterns(int scanType, const QVector<int>& available)
{
    // The order is set here, not by available: {4, 3, 0} gives 0, 3, 4 for scan type 1 and 0, 4
    // for type 2.
    QList<int> offered;
    if (available.contains(0)) {
        offered << 0;
    }
    if (scanType == 1) {
        for (int id : {1, 3}) {
            if (available.contains(id)) {
                offered << id;
            }
        }
    }
    if (available.contains(4)) {
        offered << 4;
    }
    return offered;
}

} // namespace prjdialog
