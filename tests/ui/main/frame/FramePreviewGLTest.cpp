#include "FrameTestSupport.h"

#include "NaloDocument.h"
#include "NaloRenderer.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// A dense sphere of points, radius 50.
std::shared_ptr<DIZ::PointCloud> sphereCloud()
{
    constexpr int rings = 120;
    constexpr int perRing = 240;
    auto cloud = std::make_shared<DIZ::PointCloud>();
    cloud->Resize(rings * perRing);
    int i = 0;
    for (int r = 0; r < rings; ++r) {
        const double theta = M_PI * (r + 0.5) / rings;
        for (int k = 0; k < perRing; ++k) {
            const double phi = 2.0 * M_PI * k / perRing;
            cloud->SetPointCoord(i++, DIZ::Vector3(50.0 * std::sin(theta) * std::cos(phi),
                                                   50.0 * std::sin(theta) * std::sin(phi), 50.0 * std::cos(theta)));
        }
    }
    return cloud;
}

// Pixels that differ from the background (taken in the bottom-left
// corner), the view cube's top-right 130 x 130 px left out.
int modelPixels(const QString& file)
{
    const QImage image = QImage(file).convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        return -1;
    }
    const int background = qGray(image.pixel(3, image.height() - 3));
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (x >= image.width() - 130 && y < 130) {
                continue;
            }
            count += std::abs(qGray(image.pixel(x, y)) - background) > 6 ? 1 : 0;
        }
    }
    return count;
}

QStringList thumbnailLeftovers()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
        .entryList({QStringLiteral("nl_model*")}, QDir::Files);
}

// Under Xvfb: the real frame and its five views; the project manager's
// preview picture goes through the capture the frame installed.
TEST(GLFramePreview, SavingStoresAPreviewPictureOfTheModelOnScreen)
{
    nltest::TempDir dir;
    NaloProjectManager manager;
    ASSERT_TRUE(manager.newProject(dir.path() + QStringLiteral("/proj"), QStringLiteral("proj")));
    frametest::FakeFrameHost host;
    host.manager = &manager;
    NaloFrameServices services;
    services.host = &host;
    // Tests beside this one make and remove such pictures in the shared folder.
    const nltest::ScopedTempFolder temp(dir.path() + QStringLiteral("/tmp"));
    ASSERT_TRUE(thumbnailLeftovers().isEmpty());
#if defined(__SANITIZE_ADDRESS__)
    // Mesa keeps a few bytes of the GL contexts of the five views until
    // exit (reported from its unloaded driver); the frame's own code is
    // leak-checked by the tests over stand-in views.
    __lsan_disable();
#endif
    {
        NaloFrame frame(nullptr, services);
        frame.resize(640, 480);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        frame.setWorkMode(NaloFrame::WORK_MODE_EDIT);

        // Nothing on screen: nothing to capture.
        const QString early = dir.file(QStringLiteral("early.png"));
        EXPECT_FALSE(frame.captureCurrentView(early));

        auto node = manager.createModelSubProject(QStringLiteral("ball"), sphereCloud());
        ASSERT_TRUE(node && manager.loadDocument(node));
        manager.setCurrentNode(node);
        NaloRenderer* renderer = frame.currentRenderer();
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(frame.disPlayEditModel(node));
        frame.homeAllViews();
        for (int i = 0; i < 10; ++i) {
            frame.mainView()->requestRedraw();
            QTest::qWait(30);
        }

        const QString shot = dir.file(QStringLiteral("shot.png"));
        ASSERT_TRUE(frame.captureCurrentView(shot));
        EXPECT_GT(modelPixels(shot), 500);

        const QString preview = QString::fromStdString(node->directory()) + QStringLiteral("/preview.png");
        QFile::remove(preview);
        EXPECT_EQ(manager.saveProject(), NaloProjectManager::SaveOk);
        ASSERT_TRUE(QFileInfo::exists(preview));
        EXPECT_GT(modelPixels(preview), 500);
        // The picture went through a private file that is gone again.
        EXPECT_EQ(thumbnailLeftovers(), QStringList());
    }
    frametest::flushDeferredDeletes();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

} // namespace
