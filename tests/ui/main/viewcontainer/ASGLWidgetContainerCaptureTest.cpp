#include "ASGLWidgetContainer.h"
#include "ContainerFixture.h"

#include "ASGLWidget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace containertest;

namespace {

TEST(ContainerCapture, ReportsFailureWhenNothingIsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASGLWidgetContainer container;
    ASSERT_TRUE(showExposed(container, QSize(200, 150)));

    const QString missing = dir.filePath("no/such/folder/shot.png");
    EXPECT_FALSE(container.screenCapture(missing.toStdString()));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(container.screenCapture(std::string()));

    // A folder where the file should be: the save fails.
    const QString blocked = dir.filePath("blocked.png");
    ASSERT_TRUE(QDir(dir.path()).mkdir("blocked.png"));
    EXPECT_FALSE(container.screenCapture(blocked.toStdString()));

    const QString good = dir.filePath("shot.png");
    EXPECT_TRUE(container.screenCapture(good.toStdString()));
    EXPECT_FALSE(QImage(good).isNull());
}

QByteArray contents(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeContents(const QString& file, const QByteArray& data)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// While the view cannot draw (its drawing held from above, as the main window
// does while closing; the view hidden) a
// capture would show no model: nothing is written, and the picture kept
// before (a project's thumbnail) stays. Once it draws again, captures work.
TEST(ContainerCapture, KeepsThePictureWhileTheViewCannotDraw)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* container = new ASGLWidgetContainer;
    layout->addWidget(container);
    ASSERT_TRUE(showExposed(window, QSize(240, 180)));

    struct Case
    {
        const char* name;
        std::function<void()> hold;
        std::function<void()> release;
    };
    const Case cases[] = {
        {"drawing held above the view", [&] { window.setUpdatesEnabled(false); },
         [&] { window.setUpdatesEnabled(true); }},
        {"view hidden", [&] { container->glWidget()->hide(); }, [&] { container->glWidget()->show(); }},
    };
    const QString file = dir.filePath("preview.png");
    const QByteArray kept("the thumbnail kept before");
    for (const Case& c : cases) {
        writeContents(file, kept);
        c.hold();
        QTest::qWait(20);
        EXPECT_FALSE(container->screenCapture(file.toStdString())) << c.name;
        EXPECT_EQ(contents(file), kept) << c.name;
        c.release();
        QTest::qWait(20);
        EXPECT_TRUE(container->screenCapture(file.toStdString())) << c.name;
        EXPECT_FALSE(QImage(file).isNull()) << c.name;
    }
}

int luminance(QRgb p)
{
    return qGray(p);
}

// Under Xvfb with Mesa: a lit sphere drawn through the container and captured
// to PNG shows model pixels whose brightness varies across the model.
TEST(GLContainerCapture, LitMeshShowsShadedModelPixels)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASGLWidgetContainer container;
    ASSERT_TRUE(showExposed(container, QSize(480, 360)));

    container.drawModel("sphere", model(nullptr, sphereMesh(50.0)), false, true, QColor(200, 200, 200), QString());
    container.home();
    for (int i = 0; i < 10; ++i) {
        container.requestRedraw();
        QTest::qWait(30);
    }
    const QString file = dir.filePath("lit.png");
    ASSERT_TRUE(container.screenCapture(file.toStdString()));
    const QImage image = QImage(file).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());

    // The background is grey 41 (0.1608); the view cube sits in the top-right
    // 130 x 130 px and is left out.
    const QRgb background = image.pixel(5, image.height() - 5);
    int modelPixels = 0;
    int darkest = 255;
    int brightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (x >= image.width() - 130 && y < 130) {
                continue;
            }
            const QRgb p = image.pixel(x, y);
            if (std::abs(luminance(p) - luminance(background)) <= 6) {
                continue;
            }
            ++modelPixels;
            darkest = std::min(darkest, luminance(p));
            brightest = std::max(brightest, luminance(p));
        }
    }
    EXPECT_GT(modelPixels, image.width() * image.height() / 50) << "too few model pixels";
    EXPECT_GT(brightest - darkest, 40) << "model pixels are flat: " << darkest << " .. " << brightest;
}

} // namespace
