#pragma once

#include "TrackedDialogList.h"

#include <QPointer>

// Lists a dialog for the scope and releases it (deleting it) when the
// scope ends, also by an exception. get() is null once the dialog was
// deleted meanwhile (closeTrackedDialogs while its exec() ran).
template <typename Dialog>
class ScopedTrackedDialog
{
public:
    explicit ScopedTrackedDialog(Dialog* dialog)
        : m_dialog(dialog)
    {
        dialogtrack::trackDialog(dialog);
    }
    ~ScopedTrackedDialog() { dialogtrack::releaseTrackedDialog(m_dialog); }

    ScopedTrackedDialog(const ScopedTrackedDialog&) = delete;
    ScopedTrackedDialog& operator=(const ScopedTrackedDialog&) = delete;

    Dialog* get() const { return m_dialog.data(); }
    Dialog* operator->() const { return m_dialog.data(); }
    explicit operator bool() const { return !m_dialog.isNull(); }

private:
    QPointer<Dialog> m_dialog;
};
