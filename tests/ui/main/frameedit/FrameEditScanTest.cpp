// The frame editors on a real scan made by the scan engine: leaving the
// single-frame editor writes its edits into the stored frame behind the
// dialog and rebuilds the preview cache, with no failure notice.

#include "FrameEditManager.h"

#include "ScanProjectFixture.h"

#include "AppContext.h"
#include "FrameListInfo.h"
#include "NlToast.h"
#include "PointCloud.h"
#include "RecordingContainer.h"
#include "ScanDocument.h"
#include "ScanEditRenderer.h"
#include "ScanFramePointCloudCommand.h"
#include "ScanSubProject.h"
#include "RenderSource.h"
#include "NaloScanModelData.h"
#include "Matrix4x4.h"
#include "Vector3.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QUndoStack>
#include <QWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs the frame editors against a scan project generated in a temporary directory, so saving and
// drawing work on real stored frames. Both tests load the project into a document, build the
// preview cache, and hand the document and a renderer to a manager. One test removes points
// through an undo command, switches editors and reads the stored frame back. The other replays a
// few frames into a recording container and compares the placed points with the bounds of the
// preview cache.
class ScanTestManager : public FrameEditManager
{
};

// Asks the document again on each call, so calls before and after a save can be compared. Null
// means the document gave no cloud for the frame.
std::shared_ptr<DIZ::PointCloud> storedFrame(ScanDocument& document, int frame)
{
    std::shared_ptr<DIZ::PointCloud> cloud;
    return document.originalFramePointCloud(frame, cloud) ? cloud : nullptr;
}

TEST(frameedit_Scan, LeavingSingleFrameEditWritesTheEdits)
{
    nltest::TempDir dir;
    scanfixture::ScanProject project;
    std::string why;
    ASSERT_TRUE(scanfixture::makeScanProject(dir.pathStd() + "/p", project, why)) << why;

    QWidget window;
    appctx::setMainWindow(&window, nullptr);
    ScanDocument document;
    ASSERT_TRUE(document.load(project.sub));
    document.updatePreviewCache();
    RecordingContainer container;
    ScanEditRenderer renderer(&document, &container);
    ScanTestManager manager;
    manager.setDocument(&document);
    manager.setRenderer(&renderer);

    // The frame table the frame commands select rows in: column 4 the frame.
    std::vector<nl::FrameListInfo> rows;
    document.frameListInfos(rows);
    // Five columns and no rows, because the frame number goes into column 4 and the loop below
    // inserts the single row.
    QStandardItemModel model(0, 5);
    int frame = -1;
    // A frame's number is its index in the list. The first one with a nonzero flag is taken: flags
    // 0, 0, 1 give frame 2, stored in table row 0.
    for (std::size_t i = 0; i < rows.size() && frame < 0; ++i) {
        if (rows[i].flag != 0) {
            frame = static_cast<int>(i);
            model.insertRow(0);
            model.setData(model.index(0, 4), frame, Qt::EditRole);
        }
    }
    ASSERT_GE(frame, 0);
    QTableView view;
    view.setModel(&model);

    manager.switchEditor(FrameEditBase::SingleIndex);
    ASSERT_EQ(document.frameEditMode(), 1);
    // The valid count of this cloud is read only after the save, so it has to stay unchanged while
    // the edit is applied and written.
    const auto before = storedFrame(document, frame);
    ASSERT_TRUE(before);
    std::set<int> removed;
    // Takes every third point and skips invalid ones, so that each removal lowers the valid count
    // by one. If all points are valid, the set holds 0, 3, 6 up to 117.
    for (int i = 0; i < before->GetPointCount() && removed.size() < 40; i += 3) {
        if (before->IsPointValid(i)) {
            removed.insert(i);
        }
    }
    ASSERT_EQ(removed.size(), 40u);
    // The index only names the row, and mode 1 is the mode the single-frame editor has just set.
    document.pushFrameCommand(new ScanFramePointCloudCommand(&document, &view, model.index(0, 0), removed), 1);
    ASSERT_TRUE(document.canUndoFrame());

    // Created after the edit is pushed, so only signals sent by the switch are counted.
    QSignalSpy changed(&document, &NaloDocument::signalDataChanged);
    // No save is called here: leaving the single-frame editor has to trigger it.
    manager.switchEditor(FrameEditBase::OriginIndex);

    const auto after = storedFrame(document, frame);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->GetValidPointCount(), before->GetValidPointCount() - 40);
    EXPECT_EQ(document.frameUndoStack()->count(), 0);
    EXPECT_EQ(document.frameEditMode(), 2);
    bool framesRebuilt = false;
    // Signals for other data types may arrive as well, so one with Frames as its first argument is
    // enough.
    for (const QList<QVariant>& args : changed) {
        framesRebuilt = framesRebuilt || args.at(0).value<ModelDataType>() == ModelData::Frames;
    }
    EXPECT_TRUE(framesRebuilt);
    // A current notice may belong to another window, so only one with text over this window counts
    // as a failure.
    EXPECT_TRUE(NlToast::current() == nullptr || NlToast::current()->parentWidget() != &window ||
                NlToast::current()->text().isEmpty());
    // The window is a local object, so it is unregistered before it is destroyed.
    appctx::clearMainWindow(&window);
}


// A container that keeps, per geode, the matrix it was placed with and the
// points last drawn into it, and what the geode held when the camera was
// homed on it.
class PlacingContainer : public RecordingContainer
{
public:
    // A snapshot, because the maps below change as later frames are drawn and removed. The shared
    // pointer keeps the cloud alive after its geode is gone.
    struct Homing
    {
        QString geode;
        std::shared_ptr<DIZ::PointCloud> points; // null: homed on an empty geode
        DIZ::Matrix4x4 matrix;
    };

    void setGeodeMatrix(const QString& name, const DIZ::Matrix4x4& matrix) override
    {
        RecordingContainer::setGeodeMatrix(name, matrix);
        matrices[name] = matrix;
    }
    // Forgets points and matrix together, so homing on a removed geode is recorded as empty and
    // not with its old points.
    void removeGeode(const QString& name, bool redraw) override
    {
        RecordingContainer::removeGeode(name, redraw);
        points.erase(name);
        matrices.erase(name);
    }
    void drawModelWithQuality(const QString& name, std::shared_ptr<NaloScanModelData> model, bool showColor,
                              bool lightOn, QColor color, const QString& texturePath,
                              const std::vector<float>& qualities) override
    {
        RecordingContainer::drawModelWithQuality(name, model, showColor, lightOn, color, texturePath, qualities);
        if (model && model->pointCloud) {
            points[name] = model->pointCloud;
        }
    }
    void homeCamByGeode(const QString& name, bool deferred) override
    {
        RecordingContainer::homeCamByGeode(name, deferred);
        // Looks up with find, since operator[] would insert an empty entry for an unknown geode.
        const auto p = points.find(name);
        const auto m = matrices.find(name);
        homings.push_back({name, p != points.end() ? p->second : nullptr,
                           m != matrices.end() ? m->second : DIZ::Matrix4x4()});
    }

    std::map<QString, std::shared_ptr<DIZ::PointCloud>> points;
    std::map<QString, DIZ::Matrix4x4> matrices;
    std::vector<Homing> homings;
};

// Replay shows each frame where it was scanned: the camera is homed on the
// frame's geode only once the frame's points are in it, and those points,
// placed by the geode's matrix, lie in the scanned model (its preview
// cache, in world coordinates).
TEST(frameedit_Scan, ReplayedFramesAreShownWhereTheyWereScanned)
{
    nltest::TempDir dir;
    scanfixture::ScanProject project;
    std::string why;
    ASSERT_TRUE(scanfixture::makeScanProject(dir.pathStd() + "/p", project, why)) << why;

    ScanDocument document;
    ASSERT_TRUE(document.load(project.sub));
    document.updatePreviewCache();
    const std::shared_ptr<DIZ::PointCloud> model = document.previewCacheCloud();
    ASSERT_TRUE(model && model->GetPointCount() > 0);
    DIZ::Vector3 low;
    DIZ::Vector3 high;
    ASSERT_TRUE(model->GetBoundingBox(low, high));
    // The slack is 2% of the longest side and applies to all axes: sides of 100, 50 and 20 give 2.
    const double margin = 0.02 * std::max({high.x - low.x, high.y - low.y, high.z - low.z});

    PlacingContainer container;
    ScanEditRenderer renderer(&document, &container);
    ScanTestManager manager;
    manager.setDocument(&document);
    manager.setRenderer(&renderer);

    std::vector<nl::FrameListInfo> rows;
    document.frameListInfos(rows);
    std::vector<int> frames;
    for (std::size_t i = 0; i < rows.size() && frames.size() < 4; ++i) {
        if (rows[i].flag != 0) {
            frames.push_back(static_cast<int>(i));
        }
    }
    // Two frames are the minimum for using both startPlayback and playFrame below.
    ASSERT_GE(frames.size(), 2u);

    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i == 0) {
            manager.startPlayback(frames[i]);
        } else {
            manager.playFrame(frames[i]);
        }
        // Each shown frame must home the camera exactly once. This also guarantees that back() has
        // an element.
        ASSERT_EQ(container.homings.size(), i + 1);
        EXPECT_EQ(container.homings.back().geode, renderer.frameGeodeName(frames[i]));
    }
    for (std::size_t i = 0; i < container.homings.size(); ++i) {
        const PlacingContainer::Homing& homing = container.homings[i];
        SCOPED_TRACE(i);
        ASSERT_TRUE(homing.points) << "homed on an empty geode";
        int valid = 0;
        int inside = 0;
        for (int p = 0; p < homing.points->GetPointCount(); ++p) {
            if (!homing.points->IsPointValid(p)) {
                continue;
            }
            const DIZ::Vector3 w = homing.matrix.TransformPoint(homing.points->GetPointCoord(p));
            ++valid;
            // The comparison adds 1 for a point inside the widened box and 0 otherwise.
            inside += w.x >= low.x - margin && w.x <= high.x + margin && w.y >= low.y - margin &&
                      w.y <= high.y + margin && w.z >= low.z - margin && w.z <= high.z + margin;
        }
        // Without this a frame with no valid points would pass as 0 of 0.
        ASSERT_GT(valid, 0);
        EXPECT_EQ(inside, valid);
    }
    manager.endPlayback();
}

} // namespace
