/*
 * Answers the settings dialog's yes/no and index questions from plain arguments. The functions
 * keep no state and do not call each other; only the folder test touches the disk.
 */
#include "SettingRules.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace settingrules {

int pageFor(int requested)
{
    return requested >= 0 && requested < PageCount ? requested : General;
}

int gpuIndex(const QStringList& names, const QString& stored)
{
    if (names.isEmpty()) {
        return -1;
    }
    // With the names A, B, A and the stored name A this gives 2; a name no longer offered gives 0.
    const int last = names.lastIndexOf(stored);
    return last < 0 ? 0 : last;
}

bool needsRestart(bool accelerationTouched, int storedMode, int chosenMode, const QString& storedGpu,
                  const QString& chosenGpu)
{
    // The stored name can differ from the selected one merely because gpuIndex fell back to item
    // 0, so an untouched option never asks.
    return accelerationTouched && (storedMode != chosenMode || storedGpu != chosenGpu);
}

bool restartProceeds(SaveAnswer answer)
{
    switch (answer) {
    case SaveAnswer::NothingToSave:
    case SaveAnswer::Saved:
    case SaveAnswer::Discarded:
        return true;
    case SaveAnswer::SaveFailed:
    case SaveAnswer::Dismissed:
        break;
    }
    return false;
}

bool folderAcceptsWrites(const QString& folder)
{
    if (folder.isEmpty()) {
        return false;
    }
    const QString probe = folder + QStringLiteral("/data");
    const bool existed = QFileInfo::exists(probe);
    if (!QDir().mkpath(probe)) {
        return false;
    }
    bool written = false;
    {
        QTemporaryFile file(probe + QStringLiteral("/.write-test-XXXXXX"));
        // The flush forces the buffered byte out, so a write error shows here. The block's end
        // deletes the file before the folder goes.
        written = file.open() && file.write("0", 1) == 1 && file.flush();
    }
    if (!existed) {
        QDir(probe).removeRecursively();
    }
    return written;
}

int benchmarkGrade(int environmentCheckResult)
{
    return environmentCheckResult >= 1 && environmentCheckResult <= 4 ? environmentCheckResult : -1;
}

} // namespace settingrules
