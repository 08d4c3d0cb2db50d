#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace nl {
class ProjectNode;
}

// The alignment panel's rules as plain data: which model table columns an
// alignment type reads, the order of the models taking part, the looks of
// the two action buttons and the message for each outcome.
namespace alignrules {

// The alignment type: the id of the checked type button, and the work
// frame's align view mode.
enum AlignType
{
    FeatureType = 0,
    MarkerType = 1,
};

// Model table columns of a type: its check, its row colour and its order.
int checkColumn(int type);
int colourColumn(int type);
int orderColumn(int type);

// Button looks (NlVolatileButton types): the accent look for the button the
// user is expected to press next, the outlined one for the other.
constexpr int AccentButton = 2;
constexpr int OutlinedButton = 3;

// One row checked for the current type: its node (as the table holds it)
// and its check order (1 for the first checked).
struct CheckedRow
{
    std::shared_ptr<void> node;
    int order = 0;
};

// The checked models in the order they were checked. Rows without a node
// are left out; a row whose order lies outside 1 ... n (which the table
// never gives) follows the others in row order.
QList<std::shared_ptr<nl::ProjectNode>> orderedModels(const QList<CheckedRow>& rows);

// The action buttons for n checked models. Fewer than two: both disabled,
// looks kept. Otherwise both enabled, preview accent, generate accent in
// marker alignment (where the preview runs by itself) and outlined in
// feature alignment.
struct ButtonState
{
    bool enabled = false;
    bool setLooks = false;
    int previewType = AccentButton;
    int generateType = OutlinedButton;
};
ButtonState buttonState(int checkedCount, int type);

// What the panel reports for an outcome of a preview or a merge.
enum class Operation
{
    Preview,
    Generate,
};
// Code of a merge or alignment whose models overlap too little.
constexpr quint32 LowOverlapCode = 0x305000F;
struct Message
{
    bool shown = false;
    QString title;
    QString text;
    QString button;
    bool success = false;
};
// Texts are translated in the panel's context (AlignmentPanel).
Message resultMessage(Operation operation, quint32 code, int type);

} // namespace alignrules
