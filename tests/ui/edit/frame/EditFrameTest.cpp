// The shared frame of the edit pages: following the current model of
// either project manager with one document connected at a time, the right
// margin beside the scroll bar, batch mode, and the failure shown without a
// document.

#include "EditPageFixture.h"

#include "BlankEditPage.h"
#include "CommonProcessDialog.h"
#include "MeshSharpenPage.h"
#include "MeshSimplifyPage.h"
#include "MeshSmoothPage.h"
#include "NlDefaultButton.h"
#include "NlVolatileButton.h"
#include "PostProcessProgress.h"
#include "WidgetProcess.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using edittest::EditPageTest;
using edittest::PageOutput;

// A page that counts its initialisations.
class ProbePage : public EditPageBase
{
public:
    ProbePage() : EditPageBase(nullptr, nullptr, QStringLiteral("icon_function_net_normal.svg"), QString())
    {
        addParamRow();
        addApplyButton();
        followCurrentNode();
        finishSetup();
    }
    using EditPageBase::mainLayout;
    using EditPageBase::Operation;
    using EditPageBase::runBatch;
    using EditPageBase::runOperation;
    int inits = 0;

protected:
    void initValues() override { ++inits; }
    void retranslatePage() override { titleLabel()->setText(QStringLiteral("probe")); }
};

// A page with the detect and apply pair.
class DetectPage : public EditPageBase
{
public:
    DetectPage() : EditPageBase(nullptr, nullptr, QStringLiteral("icon_function_hole_normal.svg"), QString())
    {
        row = addParamRow();
        addDetectApplyButtons();
        finishSetup();
    }
    using EditPageBase::setDetected;
    ParamRow row;

protected:
    void retranslatePage() override { titleLabel()->setText(QStringLiteral("detect")); }
};

using EditFrameTest = EditPageTest;

} // namespace

TEST_F(EditFrameTest, FollowsEitherManagerWithOneDocumentAtATime)
{
    std::shared_ptr<nl::ProjectNode> nodeA;
    std::shared_ptr<nl::ProjectNode> nodeB;
    ScanDocument* a = open(m_work, &nodeA);
    ScanDocument* b = open(m_library, &nodeB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ProbePage page;
    EXPECT_EQ(page.inits, 1);

    // The same model chosen twice: one initialisation per choice, and one
    // per later data change (not one per earlier choice).
    emit m_work.sigCurrentNodeChanged(nodeA);
    emit m_work.sigCurrentNodeChanged(nodeA);
    EXPECT_EQ(page.inits, 3);
    emit a->signalDataChanged(ModelData::TriMesh);
    EXPECT_EQ(page.inits, 4);
    // A frame refresh is no change of the page's data.
    emit a->signalDataChanged(ModelData::Frames);
    EXPECT_EQ(page.inits, 4);

    // The global-marker library's project: its manager is followed too, and
    // the previous document is let go.
    m_mode = 2;
    emit m_library.sigCurrentNodeChanged(nodeB);
    EXPECT_EQ(page.inits, 5);
    emit a->signalDataChanged(ModelData::TriMesh);
    EXPECT_EQ(page.inits, 5);
    emit b->signalDataChanged(ModelData::PointCloud);
    EXPECT_EQ(page.inits, 6);
}

TEST_F(EditFrameTest, ScrollBarTakesItsWidthFromTheRightMarginOnly)
{
    ProbePage page;
    page.resize(320, 900);
    page.show();
    QApplication::processEvents();
    const auto margins = [&] { return page.mainLayout()->contentsMargins(); };
    EXPECT_EQ(margins(), QMargins(16, 16, 16, 16));

    page.resize(320, 120);
    ASSERT_TRUE(nltest::waitUntil([&] { return page.verticalScrollBar()->maximum() > 0; }));
    QApplication::processEvents();
    const int bar = page.verticalScrollBar()->width();
    ASSERT_GT(bar, 0);
    EXPECT_EQ(margins(), QMargins(16, 16, 16 - bar, 16));
    // The controls keep their right edge in the page.
    const int applyRight = page.applyButton()->mapTo(&page, QPoint(page.applyButton()->width(), 0)).x();

    page.resize(320, 900);
    ASSERT_TRUE(nltest::waitUntil([&] { return page.verticalScrollBar()->maximum() == 0; }));
    QApplication::processEvents();
    EXPECT_EQ(margins(), QMargins(16, 16, 16, 16));
    EXPECT_EQ(page.applyButton()->mapTo(&page, QPoint(page.applyButton()->width(), 0)).x(), applyRight);
}

TEST_F(EditFrameTest, DetectedStateSetsThePairAndLocksTheParameters)
{
    DetectPage page;
    struct State
    {
        bool detected;
        const char* detectText;
        int detectType;
        bool applyEnabled;
        int applyType;
    };
    // The look of each type is its style sheet.
    const State states[] = {{false, "检测", 0, false, 1}, {true, "取消检测", 1, true, 0}, {false, "检测", 0, false, 1}};
    for (const State& s : states) {
        page.setDetected(s.detected);
        EXPECT_EQ(page.isDetected(), s.detected);
        EXPECT_EQ(page.detectButton()->text(), QString::fromUtf8(s.detectText));
        EXPECT_EQ(page.detectButton()->styleSheet(), NlVolatileButton::typeStyleSheet(s.detectType));
        EXPECT_EQ(page.detectApplyButton()->text(), QStringLiteral("应用"));
        EXPECT_EQ(page.detectApplyButton()->isEnabled(), s.applyEnabled);
        EXPECT_EQ(page.detectApplyButton()->styleSheet(), NlVolatileButton::typeStyleSheet(s.applyType));
        EXPECT_EQ(page.row.reset->isEnabled(), !s.detected);
        EXPECT_EQ(page.row.control->doubleSpin()->isEnabled(), !s.detected);
    }
}

TEST_F(EditFrameTest, BatchRunsOnlyWhenPrepared)
{
    ProbePage page;
    PageOutput output(page);
    BatchParams params;
    params.meshLevel = 4.5;
    // Without a batch processing nothing runs.
    EXPECT_FALSE(page.runBatch(2, params));

    auto log = std::make_shared<edittest::BatchLog>();
    page.setBatchProcessorFactory(
        [log](QWidget*) { return std::unique_ptr<IBatchModelProcessor>(new edittest::RecordingBatch(log)); });
    log->accept = false;
    EXPECT_FALSE(page.runBatch(2, params));
    EXPECT_EQ(log->type, 2);
    EXPECT_EQ(log->runs, 0);
    EXPECT_EQ(output.batchExits, 0);

    log->accept = true;
    EXPECT_TRUE(page.runBatch(2, params));
    EXPECT_EQ(log->params.meshLevel, 4.5);
    EXPECT_EQ(log->runs, 1);
    EXPECT_EQ(output.batchExits, 1);
}

TEST_F(EditFrameTest, ApplyWithoutDocumentShowsThePageFailure)
{
    struct Case
    {
        std::function<EditPageBase*()> make;
        std::function<void(EditPageBase*)> apply;
        QString failure;
    };
    const Case cases[] = {
        {[] { return new MeshSmoothPage(nullptr, nullptr); },
         [](EditPageBase* p) { static_cast<MeshSmoothPage*>(p)->slotApply(); }, QStringLiteral("平滑失败")},
        {[] { return new MeshSharpenPage(nullptr, nullptr); },
         [](EditPageBase* p) { static_cast<MeshSharpenPage*>(p)->slotApply(); }, QStringLiteral("锐化失败")},
        {[] { return new MeshSimplifyPage(nullptr, nullptr); },
         [](EditPageBase* p) { static_cast<MeshSimplifyPage*>(p)->slotApplyBtnClicked(); },
         QStringLiteral("网格简化失败")},
    };
    for (const Case& c : cases) {
        std::unique_ptr<EditPageBase> page(c.make());
        PageOutput output(*page);
        c.apply(page.get());
        ASSERT_TRUE(nltest::waitUntil([&] { return !output.results.isEmpty(); })) << c.failure.toStdString();
        EXPECT_EQ(output.results, QStringList{QStringLiteral("fail:错误提示:%1::确定").arg(c.failure)});
    }
}

// A run's bar starts from nothing whatever an earlier run left in the
// documents' shared post-processing reading: the bar never moves back, so a
// leftover 100 would hold it full while the operation works before it
// installs a reading of its own.
TEST_F(EditFrameTest, OperationBarStartsFromNothingAfterAnEarlierRun)
{
    ASSERT_NE(open(m_work), nullptr);
    ProbePage page;
    nl::PostProcessProgress::instance().finish();
    ASSERT_EQ(NaloDocument::postProcessProgress(), 100);
    ProbePage::Operation operation;
    operation.title = QStringLiteral("probe");
    operation.successText = QStringLiteral("done");
    operation.run = [](NaloDocument&, CommonProcessDialog* dialog) {
        // Work before the operation's own reading (an estimate, say).
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        dialog->setProgressFunc([] { return 5; });
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return 0;
    };
    int highest = -1;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = page.findChild<CommonProcessDialog*>();
        if (dialog != nullptr && dialog->isVisible()) {
            highest = std::max(highest, dialog->getValue());
        }
    });
    watcher.start(20);
    EXPECT_TRUE(page.runOperation(operation));
    watcher.stop();
    EXPECT_EQ(highest, 5);
}
