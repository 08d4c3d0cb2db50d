/*
 * Writes the scan and camera settings of the panels to a file and reads them back under strict
 * checks. Saving collects the panels' values, lets compose build one map with the three top-level
 * members and hands it to Scansetting. Importing runs the other way: the loaded map goes through
 * check, and the panels receive values only when the whole file is accepted. The interactive
 * methods wrap these two paths in the dialogs of Prompts, and both paths remember the folder last
 * used, where the next dialog starts.
 */
#include "ScanSettingFile.h"

#include "CommonDialog.h"
#include "LogRecord.h"
#include "NaloUtil.h"
#include "Scansetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>

namespace scanset {

namespace {

// The translation context of this file's texts.
struct Text
{
    Q_DECLARE_TR_FUNCTIONS(ScanSettingFiles)
};

// Number keeps fractions while Int demands a whole value. BoolOrInt takes true and false as well
// as a number and yields a bool in either case.
enum class Kind { Text, Bool, Int, Number, BoolOrInt };

// The bounds are inclusive and matter for the numeric kinds alone. A low bound equal to kNoEntry
// also marks a list member, whose -1 is accepted but not passed on to the panel.
struct Member
{
    const char* name;
    Kind kind;
    double low;
    double high;
};

// The three list members of "scan_setting": always written, kNoEntry for a
// list without a current entry.
const char* const kListMembers[] = {"scanAcc", "scanMode", "scanObject"};
constexpr int kNoEntry = -1;

// The members of each object and the values their controls accept. List
// indexes are bounded loosely (the panel ignores an index it does not
// offer); slider positions are clamped by the sliders themselves.
const Member kScanMembers[] = {
    {"camType", Kind::Text, 0, 0},
    {"scanAcc", Kind::Int, kNoEntry, 31},
    {"scanMode", Kind::Int, kNoEntry, 31},
    {"scanObject", Kind::Int, kNoEntry, 31},
    {"hasColor", Kind::Bool, 0, 0},
    {"clearPlane", Kind::Bool, 0, 0},
    {"hideSurfaceFactor", Kind::Number, 0, 100},
    {"scanningDistanceLow", Kind::Int, 0, 10000},
    {"scanningDistanceHigh", Kind::Int, 0, 10000},
};

const Member kCamMembers[] = {
    {"rgbCamAutoEx", Kind::Bool, 0, 0},
    {"rgbCamExValue", Kind::Int, 0, 100000},
    {"rgbCamAutoWB", Kind::Bool, 0, 0},
    {"rgbCamWBValue", Kind::Int, 0, 100000},
    {"rgbCamFillLight", Kind::BoolOrInt, 0, 1},
    {"depthCamAutoEx", Kind::Bool, 0, 0},
    {"depthCamExValue", Kind::Int, 0, 100000},
    {"cameraRotationState", Kind::Int, 0, 1},
};

// Looks at the stored type instead of asking whether a conversion is possible, since QVariant
// would also convert the text "5" or a bool to a number.
bool isNumber(const QVariant& v)
{
    const int t = v.userType();
    return t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt
        || t == QMetaType::ULongLong || t == QMetaType::Float;
}

// Checks one value against its member; on success out holds the value to
// apply (whole numbers as int).
Refusal checkValue(const Member& m, const QVariant& v, QVariant& out)
{
    const int t = v.userType();
    switch (m.kind) {
    case Kind::Text:
        if (t != QMetaType::QString) {
            return Refusal::WrongType;
        }
        out = v;
        return Refusal::None;
    case Kind::Bool:
        if (t != QMetaType::Bool) {
            return Refusal::WrongType;
        }
        out = v;
        return Refusal::None;
    case Kind::BoolOrInt:
        if (t == QMetaType::Bool) {
            out = v;
            return Refusal::None;
        }
        // A number for a BoolOrInt member takes the numeric path; with the bounds 0 and 1 and the
        // whole-value test, 0 becomes false, 1 becomes true and 0.5 is refused.
        [[fallthrough]];
    case Kind::Int:
    case Kind::Number: {
        if (!isNumber(v)) {
            return Refusal::WrongType;
        }
        const double d = v.toDouble();
        // Has to come before the range test: NaN compares false with both bounds and would
        // otherwise pass as a Number.
        if (!std::isfinite(d)) {
            return Refusal::OutOfRange;
        }
        // Wholeness is judged by value, not by stored type: 3.0 passes for an Int member, 2.5 is a
        // WrongType.
        if (m.kind != Kind::Number && std::floor(d) != d) {
            return Refusal::WrongType;
        }
        if (d < m.low || d > m.high) {
            return Refusal::OutOfRange;
        }
        if (m.kind == Kind::Number) {
            out = d;
        } else if (m.kind == Kind::BoolOrInt) {
            out = d != 0.0;
        } else {
            // The range test above has already kept d within the member's bounds, which fit an
            // int, so the cast cannot overflow.
            out = static_cast<int>(d);
        }
        return Refusal::None;
    }
    }
    return Refusal::WrongType;
}

// The array is taken by reference so that N, and with it the end of the member loop, follows the
// table. On a refusal, fault names the entry that failed, and out may already hold the members
// accepted before it, so the caller must not use out then.
template <std::size_t N>
Refusal checkObject(const QVariant& value, const char* objectName, const Member (&members)[N], QVariantMap& out,
                    QString& fault)
{
    fault = QString::fromLatin1(objectName);
    if (!value.isValid()) {
        return Refusal::None; // a missing object reads as all defaults
    }
    if (value.userType() != QMetaType::QVariantMap) {
        return Refusal::WrongType;
    }
    const QVariantMap map = value.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // Set before the tests so that each refusal below reports this entry, for example
        // "scan_setting/scanMode".
        fault = QString::fromLatin1(objectName) + QLatin1Char('/') + it.key();
        const Member* member = nullptr;
        for (const Member& m : members) {
            if (it.key() == QLatin1String(m.name)) {
                member = &m;
            }
        }
        if (!member) {
            return Refusal::UnknownMember;
        }
        QVariant accepted;
        const Refusal r = checkValue(*member, it.value(), accepted);
        if (r != Refusal::None) {
            return r;
        }
        // A list saved without a current entry leaves the panel's list as it is.
        if (member->low == kNoEntry && accepted.toInt() == kNoEntry) {
            continue;
        }
        out.insert(it.key(), accepted);
    }
    fault.clear();
    return Refusal::None;
}

} // namespace

QString formatVersion()
{
    return QStringLiteral("v1.0");
}

// Takes the 14th to 16th characters: "ABCDEFGHIJKLMNOPQ" gives "NOP". A shorter text gives fewer
// characters or none.
QString modelCode(const QString& serial)
{
    return serial.mid(13, 3);
}

bool sameModel(const QString& camType, const QString& connectedSerial)
{
    // From 14 characters on, the code has at least one character. Without this test two short or
    // empty serials would both give an empty code and count as the same model.
    if (camType.size() < 14 || connectedSerial.size() < 14) {
        return false;
    }
    return modelCode(camType) == modelCode(connectedSerial);
}

// The first refusal ends the checking, in the order top-level names, type of "vision", scan
// members, camera members, distance order, model. An empty map passes the member checks and is
// refused as OtherModel, because it has no camType.
Checked check(const QVariantMap& file, const QString& connectedSerial)
{
    Checked result;
    for (auto it = file.constBegin(); it != file.constEnd(); ++it) {
        const QString& key = it.key();
        if (key != QLatin1String("scan_setting") && key != QLatin1String("cam_setting")
            && key != QLatin1String("vision")) {
            result.refusal = Refusal::UnknownMember;
            result.member = key;
            return result;
        }
    }
    const QVariant vision = file.value(QStringLiteral("vision"));
    if (vision.isValid() && vision.userType() != QMetaType::QString) {
        result.refusal = Refusal::WrongType;
        result.member = QStringLiteral("vision");
        return result;
    }

    QVariantMap scan;
    QVariantMap cam;
    QString fault;
    Refusal r = checkObject(file.value(QStringLiteral("scan_setting")), "scan_setting", kScanMembers, scan, fault);
    if (r == Refusal::None) {
        r = checkObject(file.value(QStringLiteral("cam_setting")), "cam_setting", kCamMembers, cam, fault);
    }
    // The order is tested only when both distances are present; one alone is accepted. Equal
    // values pass, while a low of 400 with a high of 300 is refused and reported under the low
    // member.
    if (r == Refusal::None && scan.contains(QStringLiteral("scanningDistanceLow"))
        && scan.contains(QStringLiteral("scanningDistanceHigh"))
        && scan.value(QStringLiteral("scanningDistanceLow")).toInt()
            > scan.value(QStringLiteral("scanningDistanceHigh")).toInt()) {
        r = Refusal::OutOfRange;
        fault = QStringLiteral("scan_setting/scanningDistanceLow");
    }
    // A missing camType reads as an empty text, which sameModel refuses, so the member is in
    // effect required.
    if (r == Refusal::None && !sameModel(scan.value(QStringLiteral("camType")).toString(), connectedSerial)) {
        r = Refusal::OtherModel;
        fault = QStringLiteral("scan_setting/camType");
    }
    result.refusal = r;
    result.member = fault;
    // The maps are handed over only on acceptance, so a caller never sees part of a refused file.
    if (r == Refusal::None) {
        result.scanSetting = scan;
        result.camSetting = cam;
    }
    return result;
}

// The connected serial replaces a camType already in scanSettings, and check compares it at
// import. Nothing is validated here: a panel member whose name is not in kScanMembers or
// kCamMembers is written, but makes check refuse the file later. New panel settings therefore need
// an entry in those tables.
QVariantMap compose(const QVariantMap& scanSettings, const QString& connectedSerial,
                    const QVariantMap& cameraSettings)
{
    QVariantMap scan = scanSettings;
    scan.insert(QStringLiteral("camType"), connectedSerial);
    for (const char* name : kListMembers) {
        const QString key = QString::fromLatin1(name);
        if (!scan.contains(key)) {
            scan.insert(key, kNoEntry);
        }
    }
    QVariantMap file;
    file.insert(QStringLiteral("scan_setting"), scan);
    file.insert(QStringLiteral("cam_setting"), cameraSettings);
    file.insert(QStringLiteral("vision"), formatVersion());
    return file;
}

// Accepts both the Qt slash and the platform's separator and keeps the last one: "C:/a/b.scanset"
// gives "C:/a/". A bare file name gives an empty text, which startFolder treats as no folder
// remembered.
QString folderOf(const QString& path)
{
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QDir::separator()));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// The two file dialogs capture the parent pointer, so the widget must still exist whenever they
// are opened.
Prompts defaultPrompts(QWidget* parent)
{
    Prompts p;
    p.chooseSaveFile = [parent](const QString& caption, const QString& dir, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    };
    p.chooseOpenFile = [parent](const QString& caption, const QString& dir, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    };
    p.showSaved = [](const QString& folder, const QString& name, const QString& text) {
        NaloUtil::showSaveSucceeded(folder, QStringList{name}, text);
    };
    p.showError = [](const QString& title, const QString& text) {
        CommonDialog dialog(0, 1, title, text, QString(), Text::tr("确定"), QString(), nullptr);
        dialog.exec();
    };
    p.showNotice = [](const QString& text) {
        CommonDialog dialog(0, 3, Text::tr("提示"), text, QString(), Text::tr("确定"), QString(), nullptr);
        dialog.exec();
    };
    return p;
}

ScanSettingFiles::ScanSettingFiles(Prompts prompts)
    : m_prompts(std::move(prompts))
{
}

QString ScanSettingFiles::startFolder() const
{
    if (!m_folder.isEmpty()) {
        return m_folder;
    }
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// Panel callbacks may be empty; their part is then written as an empty map or serial. The folder
// is remembered before the write, so it changes even when writing fails.
bool ScanSettingFiles::saveTo(const QString& path, const Panels& panels)
{
    QVariantMap cam;
    if (panels.cameraSettings) {
        panels.cameraSettings(cam);
    }
    const QVariantMap file = compose(panels.scanSettings ? panels.scanSettings() : QVariantMap(),
                                     panels.connectedSerial ? panels.connectedSerial() : QString(), cam);
    m_folder = folderOf(path);
    return Scansetting().saveSettings(path, file);
}

bool ScanSettingFiles::saveInteractive(const Panels& panels)
{
    QString path = m_prompts.chooseSaveFile(Text::tr("保存扫描设置参数"), startFolder(),
                                            QStringLiteral("scanset (*.scanset)"));
    // The file dialog returns an empty path when the user cancels, which ends the save without a
    // message.
    if (path.isEmpty()) {
        return false;
    }
    // The import dialog lists only *.scanset files, so a name typed without
    // the extension gets it.
    if (QFileInfo(path).suffix().compare(QLatin1String("scanset"), Qt::CaseInsensitive) != 0) {
        path += QStringLiteral(".scanset");
    }
    if (!saveTo(path, panels)) {
        m_prompts.showError(Text::tr("保存失败"), Text::tr("扫描设置参数文件无法写入：%1").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    m_prompts.showSaved(m_folder, QFileInfo(path).fileName(), Text::tr("当前扫描设置参数已保存"));
    return true;
}

// Shows no dialog; the caller learns the outcome from the returned result. The panels are touched
// after the complete check, scan settings before camera settings, so a refused file leaves both as
// they were. The remembered folder changes in either case.
Checked ScanSettingFiles::importFrom(const QString& path, const Panels& panels)
{
    m_folder = folderOf(path);
    const QVariantMap file = Scansetting().loadSettings(path);
    const Checked checked = check(file, panels.connectedSerial ? panels.connectedSerial() : QString());
    if (!checked.accepted()) {
        NL_WARN << "Scan settings refused, " << path << ": " << checked.member;
        return checked;
    }
    if (panels.applyScanSettings) {
        panels.applyScanSettings(checked.scanSetting);
    }
    if (panels.applyCameraSettings) {
        panels.applyCameraSettings(checked.camSetting);
    }
    return checked;
}

bool ScanSettingFiles::importInteractive(const Panels& panels)
{
    const QString path = m_prompts.chooseOpenFile(Text::tr("导入扫描设置参数"), startFolder(),
                                                  QStringLiteral("Scan Setting Files (*.scanset)"));
    if (path.isEmpty()) {
        return false;
    }
    const Checked checked = importFrom(path, panels);
    // By now the accepted values are already applied, so the notice reports a finished import.
    m_prompts.showNotice(checked.accepted() ? Text::tr("导入成功") : refusalText(checked.refusal));
    return checked.accepted();
}

QString ScanSettingFiles::refusalText(Refusal refusal)
{
    // The switch has no default, so a compiler can warn when a new Refusal value is not handled
    // here. The three content refusals share one text; the member at fault goes to the log in
    // importFrom.
    switch (refusal) {
    case Refusal::None:
        return Text::tr("导入成功");
    case Refusal::OtherModel:
        return Text::tr("导入不成功，仅支持导入同型号配置文件");
    case Refusal::UnknownMember:
    case Refusal::WrongType:
    case Refusal::OutOfRange:
        break;
    }
    return Text::tr("导入不成功，扫描设置参数文件内容无效");
}

} // namespace scanset
