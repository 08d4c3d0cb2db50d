/*
 * Turns accessory kinds, connection states and text widths into the source texts, style strings,
 * visibility and sizes that the accessory widgets apply. Apart from the resource loading at the
 * end, the functions keep no state and depend on their arguments alone. isKind() guards the tables
 * indexed by kind, so an unknown kind gives an empty or unselected result instead of a read past
 * the end. styleSheet() calls initResources() before it opens its file.
 */
#include "PartDialogRules.h"

#include "NlBaseResources.h"

#include <QCoreApplication>
#include <QFile>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initAccessoryDialogResourcesOnce()
{
    // Registers the compiled-in resource data explicitly; when that data sits in a static library,
    // the linker may drop it if nothing refers to it.
    Q_INIT_RESOURCE(accessorydialogs);
}

namespace partdialog {

namespace {

// Indexed by kind, so the order must follow the constants 0, 1 and 2. The macro only marks the
// texts for translation; the widget translates them.
const char* const kTypeTexts[] = {
    QT_TRANSLATE_NOOP("PartConnectDialog", "双轴转台"),
    QT_TRANSLATE_NOOP("PartConnectDialog", "手持稳定器"),
    QT_TRANSLATE_NOOP("PartConnectDialog", "大转台"),
};

// Works as a range check because the kinds are consecutive. kAnyType lies just above the range and
// is refused.
bool isKind(int type)
{
    return type >= kDualAxisTurntable && type <= kPeopleTurntable;
}

QString borderImage(const char* path)
{
    return QStringLiteral("border-image:url(%1);").arg(QLatin1String(path));
}

QString typePicture(const char* path)
{
    return QStringLiteral("QLabel{ border: null; background - color: #333333; border-image: url(%1);}")
        .arg(QLatin1String(path));
}

} // namespace

const char* typeText(int type)
{
    return isKind(type) ? kTypeTexts[type] : "";
}

QString wrapDeviceNumber(const QString& number)
{
    constexpr int kLine = 20;
    QString text = number;
    if (text.size() <= kLine) {
        return text;
    }
    // Each step is one more than the line length, to pass over the break just inserted. For 45
    // characters the breaks land at 20 and 41, giving lines of 20, 20 and 5; 40 characters get one
    // break and none at the end.
    for (int at = kLine; at < text.size(); at += kLine + 1) {
        text.insert(at, QLatin1Char('\n'));
    }
    return text;
}

bool listsFoundAccessory(int type, bool alreadyKnown)
{
    return isKind(type) && !alreadyKnown;
}

bool rowShown(int rowType, int filterType)
{
    return filterType == kAnyType || rowType == filterType;
}

bool stabiliserColumnShown(int chosenType)
{
    return chosenType == kStabiliser;
}

// True for kAnyType as well, so for any value exactly one of this and stabiliserColumnShown()
// holds.
bool turntableColumnsShown(int chosenType)
{
    return chosenType != kStabiliser;
}

std::array<QString, 3> chooserStyles(int chosenType)
{
    std::array<QString, 3> styles = {
        borderImage(":/res/icon/button/icon_device_rotarytable.png"),
        borderImage(":/res/icon/button/icon_device_stabiliser.png"),
        borderImage(":/res/icon/button/icon_device_largetable.png"),
    };
    static const char* const selected[] = {
        ":/res/icon/button/img_device_rotarytable_select.png",
        ":/res/icon/button/img_device_stabiliser_select.png",
        ":/res/icon/button/img_device_largetable_select.png",
    };
    if (isKind(chosenType)) {
        styles[static_cast<std::size_t>(chosenType)] = borderImage(selected[chosenType]);
    }
    return styles;
}

// A width of 87 gives 88, while 88 already gives 98.
int bottomButtonWidth(int textWidth)
{
    constexpr int kNarrowest = 88;
    return textWidth < kNarrowest ? kNarrowest : textWidth + 10;
}

// The button names the action and the state text the present state, so a connected row pairs
// "断开连接" with "已连接". An unknown type still gets its texts and dot.
AbleRowLook ableRowLook(int type, bool connected)
{
    static const char* const pictures[3][2] = {
        {":/res/icon/tip/zhuanPart.png", ":/res/icon/tip/zhuanPartConnected.png"},
        {":/res/icon/tip/statePart.png", ":/res/icon/tip/statePartConnected.png"},
        {":/res/icon/tip/humanTable.png", ":/res/icon/tip/humanTableConnected.png"},
    };
    AbleRowLook look;
    look.buttonText = connected ? QT_TRANSLATE_NOOP("PartAbleItem", "断开连接") : QT_TRANSLATE_NOOP("PartAbleItem", "连接");
    look.stateText = connected ? QT_TRANSLATE_NOOP("PartAbleItem", "已连接") : QT_TRANSLATE_NOOP("PartAbleItem", "未连接");
    look.dotStyle = connected ? QStringLiteral("background-color: #6DD400; border-radius: 3px;")
                              : QStringLiteral("background-color: #B5B6B6; border-radius: 3px;");
    if (isKind(type)) {
        look.pictureStyle = typePicture(pictures[type][connected ? 1 : 0]);
    }
    return look;
}

QString foundRowSerial(const QString& uid)
{
    return QStringLiteral("SN : ") + uid;
}

void initResources()
{
    // The title close button's pictures come from the widget kit.
    nlInitBaseResources();
    static std::once_flag once;
    std::call_once(once, initAccessoryDialogResourcesOnce);
}

QString styleSheet()
{
    static std::once_flag once;
    static QString sheet;
    // The file is read once. If it can't be opened, the sheet stays empty for the rest of the run,
    // with no second attempt.
    std::call_once(once, [] {
        initResources();
        QFile file(QStringLiteral(":/res/qss/accessorydialogs.qss"));
        if (file.open(QIODevice::ReadOnly)) {
            sheet = QString::fromUtf8(file.readAll());
        }
    });
    return sheet;
}

} // namespace partdialog
