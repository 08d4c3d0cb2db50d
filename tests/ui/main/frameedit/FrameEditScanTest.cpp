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

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QUndoStack>
#include <QWidget>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

class ScanTestManager : public FrameEditManager
{
};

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
    QStandardItemModel model(0, 5);
    int frame = -1;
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
    const auto before = storedFrame(document, frame);
    ASSERT_TRUE(before);
    std::set<int> removed;
    for (int i = 0; i < before->GetPointCount() && removed.size() < 40; i += 3) {
        if (before->IsPointValid(i)) {
            removed.insert(i);
        }
    }
    ASSERT_EQ(removed.size(), 40u);
    document.pushFrameCommand(new ScanFramePointCloudCommand(&document, &view, model.index(0, 0), removed), 1);
    ASSERT_TRUE(document.canUndoFrame());

    QSignalSpy changed(&document, &NaloDocument::signalDataChanged);
    manager.switchEditor(FrameEditBase::OriginIndex);

    const auto after = storedFrame(document, frame);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->GetValidPointCount(), before->GetValidPointCount() - 40);
    EXPECT_EQ(document.frameUndoStack()->count(), 0);
    EXPECT_EQ(document.frameEditMode(), 2);
    bool framesRebuilt = false;
    for (const QList<QVariant>& args : changed) {
        framesRebuilt = framesRebuilt || args.at(0).value<ModelDataType>() == ModelData::Frames;
    }
    EXPECT_TRUE(framesRebuilt);
    EXPECT_TRUE(NlToast::current() == nullptr || NlToast::current()->parentWidget() != &window ||
                NlToast::current()->text().isEmpty());
    appctx::clearMainWindow(&window);
}

} // namespace
