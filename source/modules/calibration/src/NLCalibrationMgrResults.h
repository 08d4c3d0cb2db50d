#pragma once

// The result folder of a calibration (W/serial/camparam) is replaced by the
// calibration library whenever its solve succeeds, also when the error is
// then found above the model's limit. The manager keeps a copy of the folder
// while a calibration runs and puts it back, whole, when the calibration did
// not pass.

#include <string>

namespace nl {

class CalibResultKeeper
{
public:
    // Copies folder (created when missing) to folder + ".keep" (through
    // folder + ".keep.tmp" and a rename, so a ".keep" folder is always
    // complete). A copy left by an interrupted calibration is put back first.
    explicit CalibResultKeeper(const std::string& folder);
    // Without accept() or restore(): restore().
    ~CalibResultKeeper();
    CalibResultKeeper(const CalibResultKeeper&) = delete;
    CalibResultKeeper& operator=(const CalibResultKeeper&) = delete;

    // False when the copy could not be made (error() says why); then the
    // calibration must not run.
    bool isKept() const { return m_kept; }
    const std::string& error() const { return m_error; }

    // The calibration passed: the copy is dropped.
    void accept();
    // The calibration failed: the folder is replaced whole by the copy (the
    // folder renamed to ".refused", then the copy renamed into its place).
    // False when it could not be put back; the copy then stays, for the next
    // recover().
    bool restore();

    // Puts back a copy that an interrupted calibration left beside folder
    // and removes unfinished copies; true when something was put back.
    static bool recover(const std::string& folder);
    // Removes the kept copy (renamed to ".refused" first).
    static void discardKept(const std::string& folder);

private:
    std::string m_folder;
    std::string m_keep;
    bool m_kept = false;
    bool m_settled = false;
    std::string m_error;
};

} // namespace nl
