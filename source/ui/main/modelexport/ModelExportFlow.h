#pragma once

#include "PanelExportRules.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class ModelExportSource;
class QWidget;

// The model exports of the edit panel and the project panel, from the save
// dialog to the box that reports the result. Call on the GUI thread; each
// call returns when the export is over (its dialogs are modal).
//
// An export proposes the node's name (with the kind's suffix) in the last
// export folder, asks for the target in the save dialog, writes on a pool
// worker behind the endless progress dialog "导出模型", and then remembers
// the chosen folder and shows the success box listing the files written,
// or shows "模型保存失败". A cancelled dialog ends it without a word.
namespace modelexport {

// Asks for an export's target path: parent, caption, proposed path,
// filters; empty when cancelled. The system save-file dialog unless one is
// set (tests set their own; an empty prompt restores the dialog).
using SavePathPrompt =
    std::function<QString(QWidget* parent, const QString& caption, const QString& path, const QString& filter)>;
void setSavePathPrompt(SavePathPrompt prompt);
// Reports a successful export: the chosen folder, the names of the files
// written and the message. NaloUtil::showSaveSucceeded unless one is set
// (tests set their own; an empty notice restores the box).
using SavedNotice =
    std::function<void(const QString& folder, const QStringList& fileNames, const QString& message)>;
void setSavedNotice(SavedNotice notice);

// Free bytes for a target path: those of its nearest existing folder (the
// target and its folder may not exist yet), read on a pool worker while the
// GUI thread keeps handling events; -1 when unknown.
qint64 freeBytesFor(const QString& path);

// The save dialog proposing defaultPath. With neededBytes, a choice whose
// volume has fewer free bytes than neededBytes(choice) is refused with
// "空间不足" (parented to parent), and the dialog opens again proposing
// defaultPath, as often as needed. Empty when cancelled.
QString chooseExportFile(QWidget* parent, const QString& defaultPath, const QString& filter,
                         const std::function<quint64(const QString& chosen)>& neededBytes);

// Whether a single export checks the free space of its target first.
enum class SpaceCheck
{
    Skip,
    Check,
};

// One kind written to the chosen path (a textured mesh with its image).
void exportSingle(QWidget* parent, const ModelExportSource& source, panelexport::Kind kind, SpaceCheck check);

// Every kind of model the source holds, named from the chosen path with
// one shared counter (panelexport::exportAllNames), after the space check.
// Fails when any kind failed; the files written stay and only they are
// listed on success.
void exportAll(QWidget* parent, const ModelExportSource& source);

} // namespace modelexport
