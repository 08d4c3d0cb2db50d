#pragma once

#include <QString>

// What the one-click processing and the texture pages decide from the
// current document, the configuration and the scanning device: plain
// values and texts, no widgets.
namespace quickedit {

// The steps of a one-click run, by the number the run reports as its
// current step (the cancel looks at it).
enum Step {
    kNoStep = 0,
    kTextureStep = 1,
    kFusionStep = 2,
    kMeshingStep = 3,
};

// The fusion type a one-click run always uses (fine fusion).
constexpr int kQuickFusionType = 2;
// The smoothing pass after the meshing step.
constexpr int kSmoothType = 1;
constexpr double kSmoothWeight = 0.3;
constexpr int kSmoothIterations = 3;
// Configuration defaults of the "current" entries.
constexpr double kDefaultSpacing = 1.0;
constexpr double kDefaultMeshLevel = 5.0;
// A configured level below this one is replaced by the document's own.
constexpr double kLowestConfiguredLevel = 1.0;

// What the page knows of the current document.
struct DocumentFacts
{
    bool hasDocument = false;
    bool isScan = false;          // a scan document (type 0)
    bool hasOriginCloud = false;  // a scan whose frames can be fused
    bool hasPointCloud = false;
    bool isColorModel = false;
};

struct Steps
{
    bool fusion = false;
    bool meshing = false;
    bool texture = false;

    int count() const { return int(fusion) + int(meshing) + int(texture); }
    // The apply button is enabled exactly when a step is.
    bool any() const { return count() > 0; }
};

// Fusion for a scan with frames; meshing for a document with a point cloud
// or one about to get it; texture for a colour model.
Steps stepsFor(const DocumentFacts& facts);

// The smallest dot pitch (mm) of a one-click fusion by the scanning
// device's model index; 0 when the device has no floor.
double devicePitchFloor(int modelIndex);
// The configured pitch raised to the device's floor.
double dotPitch(double configured, double floor);
// The configured level, or the document's recommended one when the
// configured level is below kLowestConfiguredLevel.
double meshLevel(double configured, double recommended);

// The share of the bar each step has: 100, 50 or 33.
int stepShare(int stepCount);
// The bar's value during a step: share x steps done + step progress / n.
// With three steps: 0-33 fusion, 33-66 meshing, 66-99 texture.
int progress(int stepsDone, int stepProgress, int stepCount);

// Whether a texture mode (the documents' process-wide processing mode)
// takes the mesh's vertex colours (2, 3) rather than the colour photos.
bool vertexColourSource(int textureMode);
// The texture mode a texture-page source button gives: 2 for the vertex
// colours (button id 2), else 0.
int textureModeForSource(int buttonId);
// The texture type of the texture call for a source button id.
int textureTypeForSource(int buttonId);

// The fusion type a batch one-click run gets from the mode the fusion page
// stored: 1 and 2 as stored, anything else (none stored) the fine fusion.
int batchFuseType(int storedMode);

// Whether the "dot pitch too small" tip is due: the fusion step runs with a
// stored fine fusion mode and the pitch lies below the device limit.
bool warnSmallPitch(bool fusionStep, int storedMode, bool belowDeviceLimit);
// Whether a run replaces data the document holds.
bool overwrites(const Steps& steps, bool hasPointCloud, bool hasMesh, bool isScan, bool hasTexturedMesh);

// What a run does once a step has returned.
struct StepOutcome
{
    bool showFailure = false; // the step's failure message
    bool stop = false;        // no later step runs
};
// dataRemains: the document still holds the step's kind of data (a point
// cloud after fusion, a mesh after meshing). A cancelled step fails
// silently, except the meshing, which cannot be stopped and so reports its
// own failure; after a cancel no later step runs.
StepOutcome afterStep(int step, bool succeeded, bool cancelled, bool dataRemains);

// How a run ended.
struct RunSummary
{
    int succeeded = 0;       // steps that succeeded
    int failedStep = kNoStep; // the first step that failed (not cancelled)
    bool stopped = false;     // ended before its last step
    bool cancelled = false;

    // Whatever succeeded is saved, also when a later step failed or the
    // run was cancelled.
    bool save() const { return succeeded > 0; }
};

// Translated texts (context "QuickEditPage").
QString stepName(int step);
QString successText(int step);
QString failureText(int step);
// The texture source a run uses: "网格顶点色" or "彩色照片".
QString textureSourceText(int textureMode);
// The progress dialog's text during each step.
QString fusionDialogText(double pitch);
QString meshingDialogText(double level, double edgeLength);
QString textureDialogText(const QString& sourceText);

} // namespace quickedit
