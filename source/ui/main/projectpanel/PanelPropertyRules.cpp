/*
 * Turns facts about the selected node into what the property panel shows. propertyView chooses
 * rows by node type and fills them through the text helpers, reading stored values as strings by
 * property id; the row table supplies captions and widget names. The functions after it settle the
 * panel's height, the table mode and which header parts show. Nothing is applied or remembered
 * here: results are returned, and translation happens during the call, so texts must be built
 * again after a language change.
 */
#include "PanelPropertyRules.h"

#include "NaloScanGlobal.h"
#include "ProjectPropertyId.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace panelprops {

namespace {

// The context must match the one in the QT_TRANSLATE_NOOP marks, or the lookup falls back to the
// key itself.
QString tx(const char* key)
{
    return QCoreApplication::translate("ProjectPanel", key);
}

// Entries are found by position and not by the row field, so the table must keep the order of the
// Row enum. The two names are object names for the caption and value widgets; many rows share
// them, so they do not identify a row.
struct RowDef
{
    Row row;
    const char* caption;
    const char* captionName;
    const char* valueName;
};

// Captions that carry a "1" are keys: both languages give the real caption.
const RowDef kRows[] = {
    {ProjectName, QT_TRANSLATE_NOOP("ProjectPanel", "工程名称"), "projectPanelModelNameTip", "projectPanelmodelName"},
    {LastModified, QT_TRANSLATE_NOOP("ProjectPanel", "最后修改时间1"), "projectPanelModelNameTip",
     "projectPanelmodelName"},
    {PointCloudModelCount, QT_TRANSLATE_NOOP("ProjectPanel", "点云模型数"), "projectPanelModelNameTip",
     "projectPanelmodelName"},
    {MeshModelCount, QT_TRANSLATE_NOOP("ProjectPanel", "构网模型数"), "projectPanelModelNameTip",
     "projectPanelmodelName"},
    {ModelName, QT_TRANSLATE_NOOP("ProjectPanel", "模型名称"), "projectPanelModelNameTip", "projectPanelmodelName"},
    {DeviceModel, QT_TRANSLATE_NOOP("ProjectPanel", "设备型号"), "projectPanelModelNameTip",
     "projectPanelCollectDevice"},
    {FrameName, QT_TRANSLATE_NOOP("ProjectPanel", "帧名称"), "projectPanelModelNameTip", "projectPanelmodelName"},
    {DeviceSerial, QT_TRANSLATE_NOOP("ProjectPanel", "设备SN号"), "projectPanelModelNameTip",
     "projectPanelCollectDevice"},
    {RenderState, QT_TRANSLATE_NOOP("ProjectPanel", "当前渲染状态"), "projectPanelModelNameTip",
     "projectPanelCollectDevice"},
    {DotPitch, QT_TRANSLATE_NOOP("ProjectPanel", "点距"), "projectPanelModelNameTip", "projectPanelCollectDevice"},
    {Quality, QT_TRANSLATE_NOOP("ProjectPanel", "质量"), "projectPanelModelNameTip", "projectPanelCollectDevice"},
    {FrameCount, QT_TRANSLATE_NOOP("ProjectPanel", "累计帧数1"), "projectPanelFrameCountTip",
     "projectPanelFrameCount"},
    {PointCount, QT_TRANSLATE_NOOP("ProjectPanel", "点云数"), "projectPanelPointCloudTip", "projectPanelPointCloud"},
    {VertexDensity, QT_TRANSLATE_NOOP("ProjectPanel", "顶点密度"), "projectPanelModelNameTip",
     "projectPanelCollectDevice"},
    {DeviceName, QT_TRANSLATE_NOOP("ProjectPanel", "设备名称"), "projectPanelCollectDeviceTip",
     "projectPanelCollectDevice"},
    {VertexCount, QT_TRANSLATE_NOOP("ProjectPanel", "顶点数"), "projectPanelModelNameTip",
     "projectPanelCollectDevice"},
    {FaceCount, QT_TRANSLATE_NOOP("ProjectPanel", "面片数"), "projectPanelModelNameTip", "projectPanelCollectDevice"},
    {Source, QT_TRANSLATE_NOOP("ProjectPanel", "来源"), "projectPanelModelNameTip", "projectPanelCollectDevice"},
    {FrameworkPointCount, QT_TRANSLATE_NOOP("ProjectPanel", "累计框架点"), "projectPanelModelNameTip",
     "projectPanelCollectDevice"},
};

// An index outside the range falls back to the first entry, so the reference returned is valid for
// any value.
const RowDef& rowDef(Row row)
{
    const int i = static_cast<int>(row) - kFirstRow;
    return kRows[i >= 0 && i < kLastRow ? i : 0];
}

// Indexed by the stored align kind, 0 to 2; the order is part of the stored format.
const char* const kAlignKinds[] = {
    QT_TRANSLATE_NOOP("ProjectPanel", "特征拼接"),
    QT_TRANSLATE_NOOP("ProjectPanel", "标记点拼接"),
    QT_TRANSLATE_NOOP("ProjectPanel", "全局标记点"),
};

// Scan objects by stored value; null where the value has no text (6).
const char* const kObjects[] = {
    QT_TRANSLATE_NOOP("ProjectPanel", "普通物体"),
    QT_TRANSLATE_NOOP("ProjectPanel", "人脸"),
    QT_TRANSLATE_NOOP("ProjectPanel", "头发/头部"),
    QT_TRANSLATE_NOOP("ProjectPanel", "人体"),
    QT_TRANSLATE_NOOP("ProjectPanel", "深/黑色物体"),
    QT_TRANSLATE_NOOP("ProjectPanel", "大物体"),
    nullptr,
    QT_TRANSLATE_NOOP("ProjectPanel", "黑色物体"),
    QT_TRANSLATE_NOOP("ProjectPanel", "金属反光物体"),
};

// Indexed by stored scan mode, 0 to 4. One scan can hold several, which scanLines joins.
const char* const kScanModes[] = {
    QT_TRANSLATE_NOOP("ProjectPanel", "全场高速扫描"),
    QT_TRANSLATE_NOOP("ProjectPanel", "交叉线扫描"),
    QT_TRANSLATE_NOOP("ProjectPanel", "单线扫描"),
    QT_TRANSLATE_NOOP("ProjectPanel", "平行多线扫描"),
    QT_TRANSLATE_NOOP("ProjectPanel", "转台自动扫描"),
};

// N comes from the array, so the bounds follow the table when it grows. Null means either out of
// range or a gap in the table, and callers must test for it before translating.
template <size_t N>
const char* entry(const char* const (&table)[N], int value)
{
    return value >= 0 && value < static_cast<int>(N) ? table[value] : nullptr;
}

// A stored number as the panel reads it: text that is no number is 0.
int storedInt(const QString& text)
{
    return text.trimmed().toInt();
}

// A non-zero stored number in fixed notation; empty for 0.
QString nonZeroFixed(const QString& text, int decimals)
{
    // The test is on the value before rounding: 0.001 with 2 decimals gives "0.00", not an empty
    // text. Text that is no number reads as 0 and gives an empty one.
    const double value = text.trimmed().toDouble();
    return value != 0.0 ? QString::number(value, 'f', decimals) : QString();
}

} // namespace

const char* captionKey(Row row)
{
    return rowDef(row).caption;
}

const char* captionObjectName(Row row)
{
    return rowDef(row).captionName;
}

const char* valueObjectName(Row row)
{
    return rowDef(row).valueName;
}

// The colon is added after translation, so it must not be part of the key or its translations.
QString captionText(Row row)
{
    return tx(captionKey(row)) + QLatin1Char(':');
}

// The locale is fixed, so "1234567" reads "1,234,567" in every interface language. Text that is no
// integer becomes "0".
QString groupDigits(const QString& decimal)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(decimal.trimmed().toLongLong());
}

// The stored value is seconds since the epoch, shown in local time. Empty, non-numeric or negative
// input comes back unchanged.
QString lastModifiedText(const QString& stored)
{
    bool number = false;
    const qint64 seconds = stored.trimmed().toLongLong(&number);
    if (!number || seconds < 0) {
        return stored;
    }
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString renderStateText(int modelDataType)
{
    switch (modelDataType) {
    case 0: return tx(QT_TRANSLATE_NOOP("ProjectPanel", "原始"));
    case 1: return tx(QT_TRANSLATE_NOOP("ProjectPanel", "点云"));
    case 2: return tx(QT_TRANSLATE_NOOP("ProjectPanel", "网 格"));
    case 3: return tx(QT_TRANSLATE_NOOP("ProjectPanel", "贴 图"));
    default: return QStringLiteral("unknown");
    }
}

// Value 5 joins the texts of 1 and 4 with " & ", which is why those two are named first. Unknown
// values, and text that is no number, give an empty source.
QString sourceText(const QString& source)
{
    const char* const continuous = QT_TRANSLATE_NOOP("ProjectPanel", "连续扫描");
    const char* const photo = QT_TRANSLATE_NOOP("ProjectPanel", "拍照扫描");
    switch (storedInt(source)) {
    case 1: return tx(continuous);
    case 2: return tx(QT_TRANSLATE_NOOP("ProjectPanel", "导入模型"));
    case 3: return tx(QT_TRANSLATE_NOOP("ProjectPanel", "合并模型"));
    case 4: return tx(photo);
    case 5: return tx(continuous) + QStringLiteral(" & ") + tx(photo);
    case 6: return tx(QT_TRANSLATE_NOOP("ProjectPanel", "摄影测量"));
    case 7: return tx(QT_TRANSLATE_NOOP("ProjectPanel", "全局标记点"));
    default: return QString();
    }
}

// Accuracy is checked for 0 to 2 but does not appear in the text. If it, the align kind or the
// object has no entry, both lines stay empty; object 6 is such a case. Since empty text reads as
// 0, a missing property shows the first entry of its table and does not blank the lines.
ScanLines scanLines(const QString& accuracy, const QString& alignKind, const QString& object, const QString& modes)
{
    const int acc = storedInt(accuracy);
    const char* align = entry(kAlignKinds, storedInt(alignKind));
    const char* thing = entry(kObjects, storedInt(object));
    if (acc < 0 || acc > 2 || align == nullptr || thing == nullptr) {
        return {};
    }
    const QString separator = QStringLiteral(":   ");
    ScanLines lines;
    lines.scene = tx(QT_TRANSLATE_NOOP("ProjectPanel", "扫描场景")) + separator + tx(align) + QLatin1Char('-')
                  + tx(thing);
    QStringList parts;
    // Splitting empty text gives one empty part, which reads as mode 0. An unknown mode keeps its
    // place as an empty part: "1,9" ends in a bare "&".
    for (const QString& part : modes.split(QLatin1Char(','))) {
        const char* mode = entry(kScanModes, storedInt(part));
        parts << (mode != nullptr ? tx(mode) : QString());
    }
    lines.mode = tx(QT_TRANSLATE_NOOP("ProjectPanel", "扫描模式")) + separator + parts.join(QLatin1Char('&'));
    return lines;
}

// The order of the add calls is the order of the rows. Cases that break go on to the source text
// at the end; those that return skip it. Where changed is set without clear, the rows already
// shown are meant to stay.
PropertyView propertyView(const NodeFacts& facts)
{
    // Without a property function every stored value reads as empty, so a view can still be built.
    const auto prop = [&facts](int id) { return facts.property ? facts.property(id) : QString(); };
    PropertyView view;
    view.shownRenderState = facts.shownRenderState;
    auto& rows = view.rows;
    const auto add = [&rows](Row row, const QString& text) { rows.emplace_back(row, text); };
    // The device model is derived from the serial number and not stored by itself. Either row is
    // left out when its text is empty.
    const auto deviceRows = [&] {
        const QString serial = prop(nl::PropertyId::ScannerSn);
        const QString model = NaloScanGlobal::modelNameFromSerial(serial);
        if (!model.isEmpty()) {
            add(DeviceModel, model);
        }
        if (!serial.isEmpty()) {
            add(DeviceSerial, serial);
        }
    };
    const auto addNonZero = [&](Row row, int id, int decimals) {
        const QString text = nonZeroFixed(prop(id), decimals);
        if (!text.isEmpty()) {
            add(row, text);
        }
    };
    // Unlike the non-zero rows, a missing count still gets a row, showing "0".
    const auto pointCount = [&] { add(PointCount, groupDigits(prop(nl::PropertyId::PointCount))); };
    // These counts come from the facts directly, not from stored properties.
    const auto meshCounts = [&] {
        add(VertexCount, groupDigits(QString::number(facts.vertexCount)));
        add(FaceCount, groupDigits(QString::number(facts.faceCount)));
    };
    const auto lines = [&] {
        view.scanLines = true;
        view.lines = scanLines(prop(nl::PropertyId::AccuracyType), prop(nl::PropertyId::ScanMode),
                               prop(nl::PropertyId::ScanObject), prop(nl::PropertyId::ScanPattern));
    };

    switch (facts.nodeType) {
    case 0: // the project root
        view.changed = view.clear = true;
        add(ProjectName, prop(nl::PropertyId::Name));
        add(LastModified, lastModifiedText(prop(nl::PropertyId::EditTime)));
        add(PointCloudModelCount, prop(nl::PropertyId::ModelPointCloudCount));
        add(MeshModelCount, prop(nl::PropertyId::ModelMeshCount));
        break;
    case 2: // a scan, by what the view shows of it
        view.changed = true;
        view.shownRenderState = facts.renderType;
        // Leaves before clear is set, yet still reaches the source step, because the shown state
        // is now 4.
        if (facts.renderType == 4) {
            break; // frames: the rows stay
        }
        view.clear = true;
        // An unknown render type clears the rows and adds none; the source is still written unless
        // the type is -1.
        if (facts.renderType < 0 || facts.renderType > 5) {
            break;
        }
        add(ModelName, facts.name);
        deviceRows();
        // Markers (5) have no text of their own in renderStateText and are shown as state 0.
        add(RenderState, renderStateText(facts.renderType == 5 ? 0 : facts.renderType));
        switch (facts.renderType) {
        case 0:
            add(FrameCount, prop(nl::PropertyId::VfCount));
            lines();
            break;
        case 1:
            addNonZero(DotPitch, nl::PropertyId::PointPitch, 2);
            pointCount();
            lines();
            break;
        case 2:
            addNonZero(Quality, nl::PropertyId::MeshQuality, 1);
            meshCounts();
            lines();
            break;
        case 3:
            lines();
            break;
        default: // 5, markers
            // Going through storedInt turns missing text into "0"; the digits are not grouped
            // here.
            add(FrameworkPointCount, QString::number(storedInt(prop(nl::PropertyId::PointCount))));
            break;
        }
        break;
    case 3: // a model
        // Returns before changed or clear is touched and before the source step.
        if (!facts.modelSubProject) {
            return view;
        }
        view.changed = view.clear = true;
        add(ModelName, facts.name);
        // A model without a mesh is shown as a point cloud whatever the render type. A mesh model
        // follows the render type, and for values other than 1 and 2 gets just its name row here.
        view.shownRenderState = facts.meshModel ? facts.renderType : 1;
        if (view.shownRenderState == 1) {
            add(RenderState, renderStateText(1));
            pointCount();
        } else if (view.shownRenderState == 2) {
            add(RenderState, renderStateText(2));
            addNonZero(Quality, nl::PropertyId::MeshQuality, 1);
            meshCounts();
        }
        break;
    case 4:
    case 5: // global-marker sets
        view.changed = view.clear = true;
        add(ModelName, facts.name);
        deviceRows();
        // Set here so that the source is written even when the shown render state is -1.
        view.writeSource = true;
        add(FrameworkPointCount, QString::number(facts.frameworkMarkers));
        break;
    default:
        return view;
    }
    if (view.shownRenderState != -1) {
        view.writeSource = true;
    }
    if (view.writeSource) {
        view.source = sourceText(prop(nl::PropertyId::SourceType));
    }
    return view;
}

// Four ordinary rows with scene and mode texts 20 high give 4 * 28 + 24 + 34 + 16 = 186. A
// negative text height leaves that line out, while 0 still adds its margin.
int propertyHeight(const HeightFacts& facts)
{
    int height = 0;
    for (Row row : facts.shownRows) {
        switch (row) {
        case FrameName:
        case VertexDensity:
        case DeviceName:
            break; // never counted
        // Counting it here as well would add its 28 twice when it is on screen.
        case FrameworkPointCount:
            break; // counted by its place on screen below
        default:
            height += 28;
            break;
        }
    }
    if (facts.frameworkRowOnScreen) {
        height += 28;
    }
    if (facts.sceneTextHeight >= 0) {
        height += facts.sceneTextHeight + 4;
    }
    if (facts.modeTextHeight >= 0) {
        height += facts.modeTextHeight + 14;
    }
    return height + 16;
}

bool isBatchCapableAction(int actionId)
{
    return actionId == 700 || actionId == 701 || actionId == 706 || actionId == 712;
}

// Check states 1 and 2 equal Qt::PartiallyChecked and Qt::Checked, so the button needs at least
// one check as well as an align mode.
bool alignSelectButtonVisible(int checkState, int tableMode)
{
    return (checkState == 1 || checkState == 2)
           && (tableMode == nlPrj::FeatureAlignMode || tableMode == nlPrj::MarkerAlignMode);
}

// Work mode 3 wins over batch: the flag is ignored there, and any align view other than 1 means
// feature alignment.
nlPrj::ModelTableMode tableModeForWorkMode(int workMode, int alignViewMode, bool batch)
{
    if (workMode == 3) {
        return alignViewMode == 1 ? nlPrj::MarkerAlignMode : nlPrj::FeatureAlignMode;
    }
    return batch ? nlPrj::BatchProcessingMode : nlPrj::NormalMode;
}

// In normal mode the batch button stays visible but is disabled when the action cannot use it. The
// align modes keep the layout's defaults.
HeaderLayout headerLayout(nlPrj::ModelTableMode mode, bool batchCapable)
{
    HeaderLayout layout;
    switch (mode) {
    case nlPrj::NormalMode:
        layout.batchShown = true;
        layout.batchEnabled = batchCapable;
        layout.propertiesShown = true;
        break;
    case nlPrj::BatchProcessingMode:
        layout.quitBatchShown = true;
        layout.propertiesShown = true;
        break;
    default:
        break;
    }
    return layout;
}

} // namespace panelprops
