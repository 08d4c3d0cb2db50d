#pragma once

#include <QString>

#include <array>

// The rules the accessory windows show: which rows a list shows, the texts
// and looks of a row's states, the type chooser's pictures and the wrapping
// of a device number. Plain functions, so that they are checked without a
// display; the widgets only apply them.
//
// Texts are returned as Chinese source texts; the widget translates them in
// the context named beside each function.
namespace partdialog {

// Accessory kinds as the lists use them (the accessory manager's values).
constexpr int kDualAxisTurntable = 0;
constexpr int kStabiliser = 1;
constexpr int kPeopleTurntable = 2;
constexpr int kAnyType = 3; // no type chosen: every row shows

// "双轴转台", "手持稳定器", "大转台"; empty for any other type.
// Context "PartConnectDialog".
const char* typeText(int type);

// A device number longer than 20 characters gets a line break after every
// 20 characters (the breaks count as characters of the growing text).
QString wrapDeviceNumber(const QString& number);

// Whether a scanned accessory goes under "可用设备": a known kind that is not
// already under "我的设备".
bool listsFoundAccessory(int type, bool alreadyKnown);

// Whether a row of rowType shows while the lists are narrowed to filterType
// (kAnyType: no narrowing).
bool rowShown(int rowType, int filterType);

// The type chooser for a chosen type 0, 1 or 2: the stabiliser column stands
// alone, the two turntable columns stand together.
bool stabiliserColumnShown(int chosenType);
bool turntableColumnsShown(int chosenType);

// The pictures of the three choose buttons (dual-axis turntable,
// stabiliser, people turntable) as widget style sheets: the chosen type's
// picture is its selected one; kAnyType (or any type but 0, 1 and 2) gives
// the three unselected pictures.
std::array<QString, 3> chooserStyles(int chosenType);

// The bottom button is 88 pixels wide, or the text width plus 10 once the
// text is 88 pixels or wider.
int bottomButtonWidth(int textWidth);

// A known row's connection state.
struct AbleRowLook
{
    const char* buttonText; // context "PartAbleItem"
    const char* stateText;  // context "PartAbleItem"
    QString dotStyle;
    QString pictureStyle; // empty for an unknown type
};
AbleRowLook ableRowLook(int type, bool connected);

// The identifier line of a found row.
QString foundRowSerial(const QString& uid);

// Registers the pictures of the accessory windows (once; any thread).
void initResources();
// The style sheet of the accessory windows (object names and looks).
QString styleSheet();

} // namespace partdialog
