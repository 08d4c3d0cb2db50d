/*
 * Holds the model table's decisions as free functions that work on plain values and keep no state
 * between calls. Callers collect facts from nodes, documents and rows and pass them in; the
 * answers steer status icons, usability, presses, cell geometry, column visibility, alignment
 * colours and order numbers, and renaming. The status from typeStatus comes back as an input of
 * isUsableForAction, so a change to its codes must be made in both.
 */
#include "ModelTableRules.h"

#include "NameRules.h"

#include <QtGlobal>

namespace modeltable {

// scanStep is read only for scans and the mesh flag only for models, so callers may pass
// placeholders such as -1 or false for the other kind.
int typeStatus(bool hasNode, int kind, int scanStep, bool meshFlagRead, int meshFlag)
{
    if (!hasNode) {
        return 0;
    }
    switch (kind) {
    case ScanKind:
        if (scanStep == 0 || scanStep == 1) {
            return 5;
        }
        if (scanStep == 2) {
            return 2;
        }
        return scanStep == 3 || scanStep == 4 ? 3 : 0;
    case ModelKind:
        if (!meshFlagRead) {
            return 0;
        }
        return meshFlag != 0 ? 3 : 2;
    case 4:
    case 5:
        return 6;
    default:
        return 0;
    }
}

bool scanStepAlignable(int scanStep)
{
    return scanStep >= 2 && scanStep <= 4;
}

bool alignable(bool hasNode, int kind, bool stored, bool hasDocument, bool documentCloud, int cloudPoints)
{
    if (!hasNode) {
        return false;
    }
    if (kind == ScanKind || kind == 4 || kind == 5) {
        // An open cloud outranks the stored state: with 0 points the scan is not alignable even if
        // its step says so. An open scan without a cloud falls back to the stored state, whereas
        // for a model any open document decides alone.
        if (hasDocument && documentCloud) {
            return cloudPoints > 0;
        }
        return stored;
    }
    if (kind == ModelKind) {
        if (hasDocument) {
            return documentCloud && cloudPoints > 0;
        }
        return stored;
    }
    return false;
}

bool isUsableForAction(const RowFacts& row, int editAction)
{
    // Tested before the action, so these rows are unusable even when no restricting action is set.
    if (!row.hasNode || row.kind == 4 || row.kind == 5) {
        return false;
    }
    if (editAction < 701 || editAction > 712) {
        return true;
    }
    if (editAction == 701) {
        return row.kind == ScanKind;
    }
    if (editAction <= 706) {
        // The checks run in rising order, so this covers 702 to 706 and the next one 707 to 711. A
        // row of status 2 passes 706 but not 707.
        return row.status != 5;
    }
    if (editAction <= 711) {
        return row.status != 2 && row.status != 5;
    }
    // 712: texture mapping.
    if (row.kind == ScanKind) {
        // A colour value counts only if it was actually read, and the scan must be past step 2.
        return row.colourRead && row.colour != 0 && row.scanStep > 2;
    }
    if (row.kind == ModelKind) {
        return row.documentCanTexture;
    }
    return false;
}

bool drawnDisabled(bool alignable, int tableMode, bool usable)
{
    // Alignability matters only in the two alignment modes and usability only in batch mode; in
    // mode 0 nothing is drawn disabled.
    return (!alignable && (tableMode == 2 || tableMode == 3)) || (tableMode == 1 && !usable);
}

PressOutcome modelPress(int tableMode, int column, bool usable, bool alignable)
{
    PressOutcome outcome;
    // Relies on the numeric order of the column constants: presses from StatusColumn to
    // MarkerColourColumn start out unconsumed. The modes below can still consume a press they
    // refuse.
    outcome.consumed = !(column >= StatusColumn && column <= MarkerColourColumn);
    switch (tableMode) {
    case 0:
        outcome.emitClicked = true;
        break;
    case 1:
        if (usable) {
            outcome.emitClicked = true;
        } else {
            outcome.consumed = true;
        }
        break;
    case 2:
    case 3:
        if (column != MoreColumn && alignable) {
            outcome.emitClicked = true;
        } else {
            outcome.consumed = true;
        }
        break;
    default:
        break;
    }
    return outcome;
}

QRect contentRect(int column, const QRect& cell)
{
    switch (column) {
    case BatchCheckColumn:
    case FeatureCheckColumn:
    case MarkerCheckColumn:
        // The vertical offsets are fixed and centre the picture in a row 60 high: 22 + 16 + 22
        // here, 18 + 24 + 18 and 20 + 20 + 20 below. Another row height needs new offsets.
        return QRect(cell.x(), cell.y() + 22, 16, 16);
    case StatusColumn:
        return QRect(cell.x(), cell.y() + 18, 24, 24);
    case KeyframeColumn:
        return QRect(cell.x() + (cell.width() - 24) / 2, cell.y() + 18, 24, 24);
    case FeatureColourColumn:
    case MarkerColourColumn:
    case MoreColumn:
        return QRect(cell.x() + (cell.width() - 20) / 2, cell.y() + 20, 20, 20);
    default:
        return cell;
    }
}

int nextSelectAllState(int state)
{
    return state == 2 ? 0 : 2;
}

bool isColumnVisible(int tableMode, int column, bool keyframeEditable)
{
    switch (column) {
    case LeftMarginColumn:
    case StatusColumn:
    case NameColumn:
    case MoreColumn:
    case RightMarginColumn:
        return true;
    case BatchCheckColumn:
        return tableMode == 1;
    case FeatureCheckColumn:
    case FeatureColourColumn:
        return tableMode == 2;
    case MarkerCheckColumn:
    case MarkerColourColumn:
        return tableMode == 3;
    case KeyframeColumn:
        return (tableMode == 0 || tableMode == 1) && keyframeEditable;
    default:
        return false;
    }
}

bool keyframeEditable(const QString& scanModes)
{
    for (const QString& entry : scanModes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int mode = entry.trimmed().toInt(&ok);
        // One entry from 1 to 3 anywhere is enough to refuse: "4, 2" gives false. Entries that are
        // no numbers are skipped, so "abc,7" and an empty text give true.
        if (ok && mode >= 1 && mode <= 3) {
            return false;
        }
    }
    return true;
}

QColor alignPaletteColour(int entry)
{
    static const char* const palette[AlignPaletteSize] = {"transparent", "#EBBD38", "#544AE5", "#F585D0",
                                                          "#BB4EE6",     "#58D2DB", "#F59445", "#E5E572",
                                                          "#4589E6",     "#66CC52"};
    if (entry < 0 || entry >= AlignPaletteSize) {
        return QColor();
    }
    return QColor(QString::fromLatin1(palette[entry]));
}

QColor firstFreeAlignColour(const QList<QColor>& held)
{
    // Entry 0 is transparent and is returned first unless held contains it. With transparent and
    // #EBBD38 held the answer is #544AE5; with the whole palette held it is an invalid colour.
    for (int entry = 0; entry < AlignPaletteSize; ++entry) {
        const QColor colour = alignPaletteColour(entry);
        if (!held.contains(colour)) {
            return colour;
        }
    }
    return QColor();
}

int nextAlignOrder(int checked, int limit)
{
    // With a limit of 9, 2 checked rows give order 3, and 9 checked rows give 0 because no number
    // is left.
    return checked < limit ? checked + 1 : 0;
}

std::vector<int> renumberedOrders(const std::vector<int>& orders, int cleared)
{
    std::vector<int> out = orders;
    for (int& order : out) {
        // Closes the gap left by the cleared number: {1, 0, 3, 4} with 2 cleared becomes {1, 0, 2,
        // 3}. Values equal to or below it stay.
        if (order > cleared) {
            --order;
        }
    }
    return out;
}

int groupCheckState(int counted, int rowCount)
{
    // Without this an empty table, 0 of 0, would show as fully checked.
    if (counted <= 0) {
        return 0;
    }
    return counted == rowCount ? 2 : 1;
}

RenameDecision checkRename(const QString& oldName, const QString& name, const QStringList& rowNames)
{
    // An unchanged name is dropped before the duplicate test, which would otherwise report it when
    // rowNames includes the row itself. That test ignores case, so "scan" collides with "Scan".
    if (name.trimmed().isEmpty() || name == oldName || !namerules::isAcceptableName(name)) {
        return RenameDecision::Drop;
    }
    if (rowNames.contains(name, Qt::CaseInsensitive)) {
        return RenameDecision::Duplicate;
    }
    return RenameDecision::Accept;
}

const char* headerTitle(int section)
{
    switch (section) {
    case FeatureCheckColumn:
    case MarkerCheckColumn:
        // Only marks the text for translation and returns it untranslated; the context must equal
        // the one sectionTip passes to translate, or the lookup finds nothing.
        return QT_TRANSLATE_NOOP("ModelInfoHorizontalHeader", "选择");
    case FeatureColourColumn:
    case MarkerColourColumn:
        return QT_TRANSLATE_NOOP("ModelInfoHorizontalHeader", "颜色");
    case MoreColumn:
        return QT_TRANSLATE_NOOP("ModelInfoHorizontalHeader", "更多");
    default:
        return nullptr;
    }
}

} // namespace modeltable
