#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// What the batch processing decides, as plain functions: which steps run
// for a processing type, the pitch and level a model gets, which models
// count as edited, the result view, the texts of the dialog and the names
// of the exported files.
namespace batchrules {

// Processing types (what the pages hand over).
enum Type
{
    QuickProcessing = 0, // fusion, meshing, texture
    Fusion = 1,
    Meshing = 2,
    Texture = 3,
};

// The steps of one model; also the bits of a model's successes.
enum Step
{
    FusionStep = 1,
    MeshingStep = 2,
    TextureStep = 4,
};

// Whether a step runs for a model, by the processing type and what the
// model holds at that moment (meshing is asked after the fusion, so that a
// fusion of the same run supplies the point cloud).
bool fusionRuns(int type, bool isScanDocument, bool hasOriginPoints);
bool meshingRuns(int type, bool hasPointCloud);
bool textureRuns(int type, bool hasTriMesh, bool canTexture);

// The fusion type a batch fusion runs with: a quick processing that found
// no stored fusion mode hands 0, which is no fusion type; it fuses fine (2).
int fusionType(int requested);

// The pitch of a fusion: the model's smallest pitch when the requested one
// lies below it (adjusted), else the requested one.
struct PitchChoice
{
    double pitch = 0.0;
    bool adjusted = false;
};
PitchChoice pitchFor(double requested, double smallest);

// The level of a meshing: a requested level of 1e-6 or less asks for the
// model's recommended level (recalculated); the level never exceeds the
// model's maximum, and overflow tells that the request did.
struct LevelChoice
{
    double level = 0.0;
    bool overflow = false;
    bool recalculated = false;
};
LevelChoice levelFor(double requested, double maximum, double recommended);

// What the overwrite question looks at for one checked model.
struct NodeFacts
{
    int kind = 0;            // node kind: 2 scan, 3 model
    int scanStep = 0;        // scans: 1 frames, 2 fused, 3 meshed, 4 textured
    bool modelHasMesh = false;
    bool modelHasTexture = false;
};
// A model whose result the type would overwrite: a scan past the type's
// step (fusion and quick processing: fused; meshing: meshed; texture:
// textured); a model sub-project that holds a mesh (meshing, quick
// processing) or a texture (texture mapping).
bool isEdited(int type, const NodeFacts& facts);

// The result view after the last model.
enum class ResultKind
{
    NoneRan,   // no step ran: "处理失败", OK only
    AllFailed, // every step failed: the failure count, OK only
    Succeeded, // at least one step succeeded: Export and OK
};
struct ResultView
{
    ResultKind kind = ResultKind::NoneRan;
    QString text;
    bool exportVisible = false;
};
// rows: steps reported; failures: those that failed.
ResultView resultView(int rows, int failures);

// The progress of the running step: by the stage the worker reports.
int progressOfStage(int stage, int fuseProgress, int postProcessProgress, int textureProgress);

// ---- texts (translated in the context "BatchModelProcessDialog")
QString typeTitle(int type); // empty for an unknown type
QString stepTitle(Step step);
QString pitchDetail(double pitch);
QString meshingDetail(double level, double edgeLength);
// "<model>: 点云融合成功" and the like.
QString rowText(const QString& modelName, Step step, bool ok);
// kind 1: the smallest pitch, kind 2: the largest level; value in its
// shortest decimal form.
QString warningText(int kind, double value);
// "当前导出：scan1 点云模型 (1/3)".
QString exportProgressText(const QString& modelName, Step step, int index, int count);

// ---- export
// The file name part of a step's model ("_pc", "_mesh", "_tex").
QString exportTag(Step step);
// The file an export writes into folder for a model: the node's name as one
// safe file-name component, the tag and the suffix; "-1", "-2", ... before
// the suffix while a file of that name exists. Empty when the name would
// not lie inside folder.
QString exportFileName(const QString& folder, const QString& nodeName, Step step, const QString& suffix,
                       const std::function<bool(const QString& path)>& exists);
// The suffix of the chosen export type: 1 ".obj", else ".ply".
QString exportSuffix(int selectedType);
// Too little room on the export volume: less than the files need, or less
// than 1 MiB, when there is anything to write. Unknown room (-1) is left to
// the writers to report.
bool isShortOfSpace(qint64 freeBytes, quint64 neededBytes, bool anythingToWrite);

} // namespace batchrules
