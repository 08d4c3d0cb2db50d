#include "ModelTableRules.h"

#include <QtGlobal>

namespace modeltable {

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
        return row.status != 5;
    }
    if (editAction <= 711) {
        return row.status != 2 && row.status != 5;
    }
    // 712: texture mapping.
    if (row.kind == ScanKind) {
        return row.colourRead && row.colour != 0 && row.scanStep > 2;
    }
    if (row.kind == ModelKind) {
        return row.documentCanTexture;
    }
    return false;
}

bool drawnDisabled(bool alignable, int tableMode, bool usable)
{
    return (!alignable && (tableMode == 2 || tableMode == 3)) || (tableMode == 1 && !usable);
}

PressOutcome modelPress(int tableMode, int column, bool usable, bool alignable)
{
    PressOutcome outcome;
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

const char* headerTitle(int section)
{
    switch (section) {
    case FeatureCheckColumn:
    case MarkerCheckColumn:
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
