/*
 * Sets up a NaloFrame that tests can drive without real rendering or alignment. The fixture hands
 * the frame two factories: one makes recording views and keeps pointers to them, the other makes
 * aligners that answer from a shared log. A test writes codes and matrices into that log, calls
 * the frame, then reads back what the views and the log recorded. The log and the view list belong
 * to the fixture and must outlive the frame that uses them.
 */
#pragma once

#include "FrameStandIns.h"
#include "IAlignFuser.h"
#include "Matrix4x4.h"
#include "ModelSubProject.h"
#include "NaloFrame.h"
#include "NaloProject.h"
#include "NaloProjectManager.h"
#include "PointCloud.h"
#include "RecordingContainer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace frametest {

// Matrix i is a translation by (i + 1, 0, 0) unless set; records what it
// was given.
struct AlignerLog
{
    // Both codes are handed back unchanged as the aligner's result; the tests take 0 as success.
    int alignCode = 0;
    int mergeCode = 0;
    // May be shorter than the list of clouds; the clouds beyond its end get the default
    // translation.
    std::vector<DIZ::Matrix4x4> matrices;
    std::vector<int> cloudSizes;    // point counts of the clouds handed to the last alignment
    std::size_t pointLists = 0;     // point lists handed to the last marker alignment
    // Counts feature and marker alignments together and is not reset between calls.
    int alignCalls = 0;
};

// Puts the offsets at indices 3, 7 and 11, the last value of each of the first three rows:
// translation(1, 2, 3) sets v[3] = 1, v[7] = 2, v[11] = 3 and leaves the rest as identity.
inline DIZ::Matrix4x4 translation(double x, double y = 0.0, double z = 0.0)
{
    DIZ::Matrix4x4 m;
    m.InitIdentityTransform();
    double v[16];
    std::copy(m.GetValues(), m.GetValues() + 16, v);
    v[3] = x;
    v[7] = y;
    v[11] = z;
    m.InitArray(v);
    return m;
}

// Ignores the geometry it is given. Results come from the log, which the aligner points to but
// does not own.
class FakeAligner : public nl::IAlignFuser
{
public:
    explicit FakeAligner(AlignerLog* log) : m_log(log) {}

    nl::NlResult alignByFeatures(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                                 std::vector<DIZ::Matrix4x4>& transforms, const std::vector<DIZ::Matrix4x4>*,
                                 bool) override
    {
        return answer(clouds, transforms);
    }
    nl::NlResult alignByMarkers(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                                const std::vector<std::vector<DIZ::Vector3>>& markers,
                                std::vector<DIZ::Matrix4x4>& transforms) override
    {
        // This is the number of lists, not of points: two clouds with three markers each record 2.
        m_log->pointLists = markers.size();
        return answer(clouds, transforms);
    }
    // Ignores the matrices and returns a cloud as large as all inputs together, so 10 and 20
    // points give 30 and a null cloud adds none. The cloud is filled even when mergeCode reports a
    // failure.
    nl::NlResult merge(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                       const std::vector<DIZ::Matrix4x4>&, std::shared_ptr<DIZ::PointCloud>& merged, double,
                       int) override
    {
        merged = std::make_shared<DIZ::PointCloud>();
        int n = 0;
        for (const auto& c : clouds) {
            n += c ? c->GetPointCount() : 0;
        }
        merged->Resize(n);
        for (int i = 0; i < n; ++i) {
            merged->SetPointCoord(i, DIZ::Vector3(i, i % 5, i % 3));
        }
        return static_cast<nl::NlResult>(m_log->mergeCode);
    }
    // The combined calls fail outright and leave the log untouched, so a caller that relies on
    // them cannot appear to succeed.
    nl::NlResult alignAndMerge(std::vector<std::shared_ptr<DIZ::PointCloud>>,
                               std::shared_ptr<DIZ::PointCloud>&) override
    {
        return nl::FAILED;
    }
    nl::NlResult alignAndMergeByMarkers(std::shared_ptr<DIZ::PointCloud>, const std::vector<DIZ::Vector3>&,
                                        std::shared_ptr<DIZ::PointCloud>, const std::vector<DIZ::Vector3>&,
                                        std::shared_ptr<DIZ::PointCloud>&) override
    {
        return nl::FAILED;
    }

private:
    // Common end of both alignments. It gives one matrix per cloud, also when alignCode is a
    // failure. With one matrix set and three clouds, the second and third get translations by 2
    // and 3 along x.
    nl::NlResult answer(const std::vector<std::shared_ptr<DIZ::PointCloud>>& clouds,
                        std::vector<DIZ::Matrix4x4>& transforms)
    {
        ++m_log->alignCalls;
        m_log->cloudSizes.clear();
        for (const auto& c : clouds) {
            // A null cloud is logged as -1, which keeps it apart from an empty one.
            m_log->cloudSizes.push_back(c ? c->GetPointCount() : -1);
        }
        transforms.clear();
        for (std::size_t i = 0; i < clouds.size(); ++i) {
            transforms.push_back(i < m_log->matrices.size() ? m_log->matrices[i]
                                                             : translation(static_cast<double>(i + 1)));
        }
        return static_cast<nl::NlResult>(m_log->alignCode);
    }

    AlignerLog* m_log;
};

// The x value grows by 0.5 per point, so no two points coincide; y and z cycle to keep larger
// clouds off a single line. Point 8 lies at (4, 0.25, 0.25).
inline std::shared_ptr<DIZ::PointCloud> cloudOf(int points)
{
    auto cloud = std::make_shared<DIZ::PointCloud>();
    cloud->Resize(points);
    for (int i = 0; i < points; ++i) {
        cloud->SetPointCoord(i, DIZ::Vector3(i * 0.5, (i % 7) * 0.25, (i % 3) * 0.125));
    }
    return cloud;
}

inline void flushDeferredDeletes()
{
    // A null receiver means every object. Objects given to deleteLater() would otherwise stay
    // alive here, as no event loop runs to delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A temporary project in a real project manager and a frame over stand-in
// views and a fake aligner.
class FrameFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_manager.newProject(m_dir.path() + QStringLiteral("/proj"), QStringLiteral("proj")));
        m_host.manager = &m_manager;
        NaloFrameServices services;
        services.host = &m_host;
        // Views are stored in the order the frame asks for them, and view(i) depends on that
        // order.
        services.makeContainer = [this](bool, QWidget* parent) {
            auto* view = new FrameView(parent);
            m_views.push_back(view);
            return view;
        };
        // Each request gets a new aligner over the same log, so codes and matrices changed between
        // two calls take effect.
        services.makeAligner = [this] { return std::make_shared<FakeAligner>(&m_aligner); };
        m_frame = std::make_unique<NaloFrame>(nullptr, services);
        // view(i) indexes without a bounds check; a fatal failure here keeps the test body from
        // running.
        ASSERT_EQ(m_views.size(), 5u);
    }
    void TearDown() override
    {
        // The frame goes first, while the manager, the host and the log it was given still exist.
        // Deletions it posted are then carried out before the next test starts.
        m_frame.reset();
        flushDeferredDeletes();
    }

    // Views in the frame's order: 0 main, 1 feature, 2 upper, 3 lower, 4 result.
    FrameView& view(int i) { return *m_views[static_cast<std::size_t>(i)]; }

    // A model sub-project of n points with its document open.
    std::shared_ptr<nl::ModelSubProject> openModel(const QString& name, int points = 20)
    {
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded
        // and the test goes on.
        auto model = m_manager.createModelSubProject(name, cloudOf(points));
        EXPECT_TRUE(model && m_manager.loadDocument(model));
        return model;
    }

    // Members are destroyed in reverse order: the frame before the log, host and manager it refers
    // to, and the temporary folder last, after the project manager that works in it.
    nltest::TempDir m_dir;
    NaloProjectManager m_manager;
    FakeFrameHost m_host;
    AlignerLog m_aligner;
    std::vector<FrameView*> m_views;
    std::unique_ptr<NaloFrame> m_frame;
};

} // namespace frametest
