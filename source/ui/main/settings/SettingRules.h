#pragma once

#include <QString>
#include <QStringList>

// The settings dialog's rules that need no widget.
namespace settingrules {

// The three pages, in the order of the navigation tabs.
enum Page { General = 0, SavePath = 1, Performance = 2, PageCount = 3 };
// The page shown for a requested one; an unknown one shows General.
int pageFor(int requested);

// The graphics-processor item selected for the stored name: the last item of
// exactly that name, else the first; -1 for an empty list.
int gpuIndex(const QStringList& names, const QString& stored);

// Whether Save asks for a restart: only after the acceleration option was
// touched, and when the mode or the processor differs from the stored one.
bool needsRestart(bool accelerationTouched, int storedMode, int chosenMode, const QString& storedGpu,
                  const QString& chosenGpu);

// The answer of the main window's save-before-restart step.
enum class SaveAnswer {
    NothingToSave, // the project was not modified
    Saved,         // "保存" and the save succeeded
    Discarded,     // "不保存"
    SaveFailed,    // "保存" and the save failed
    Dismissed,     // the prompt was closed without an answer
};
// The restart goes on only when nothing unsaved would be lost against the
// user's wish: not after a failed save or a dismissed prompt.
bool restartProceeds(SaveAnswer answer);

// Whether a file can be created in folder: a probe folder "data" is made
// (with missing parents) and a file written into it. The probe folder is
// removed again only when the test made it; a "data" folder that was there
// stays as it was. Works for root too, which ignores permission bits.
bool folderAcceptsWrites(const QString& folder);

// The index of the performance grade's text (1..4), -1 for no grade.
int benchmarkGrade(int environmentCheckResult);

} // namespace settingrules
