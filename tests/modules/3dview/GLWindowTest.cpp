// The view inside a window under Xvfb, read back from the screen: what the
// window shows of the view, not what the view drew.
#include "ViewFixtures.h"

#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace glwindowtest {

using namespace viewtest;

// The screen's pixels where the widget is.
QImage onScreen(const QWidget& widget)
{
    const QPoint at = widget.mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool alike(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

// Of the pixels the view drew apart from its background, the share the
// screen shows as drawn.
double modelShare(const QImage& drawn, const QImage& screen, QColor background)
{
    int model = 0;
    int shown = 0;
    for (int y = 0; y < drawn.height() && y < screen.height(); ++y) {
        for (int x = 0; x < drawn.width() && x < screen.width(); ++x) {
            const QColor d = drawn.pixelColor(x, y);
            if (alike(d, background)) {
                continue;
            }
            ++model;
            shown += alike(d, screen.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return model == 0 ? 0.0 : static_cast<double>(shown) / model;
}

// The view filling a holder in a window, as the work frame holds it, over a
// lit square. While the holder draws nothing (its updates off) and a modal
// dialog asks beside it, the window keeps showing the view's last picture,
// whatever asks the window to repaint the view's place meanwhile.
TEST(GLWindow, PictureStaysWhileItsHolderDrawsNothingBehindAModalDialog)
{
    const QColor background(41, 41, 41);
    const struct
    {
        const char* what;
        std::function<void(nl::ASGLWidget& view)> beforeHold;
        std::function<void(QWidget& window, QLabel& status)> whileHeld;
    } cases[] = {
        {"a repaint of the view asked for just before, and a label beside it repainted meanwhile",
         [](nl::ASGLWidget& view) { view.update(); }, [](QWidget&, QLabel& status) { status.setText("2"); }},
        {"a repaint of the whole window", [](nl::ASGLWidget&) {},
         [](QWidget& window, QLabel&) { window.update(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The window's own background: what shows where the view's picture is lost.
        QWidget window;
        QPalette olive;
        olive.setColor(QPalette::Window, QColor(128, 128, 0));
        window.setPalette(olive);
        window.setAutoFillBackground(true);
        auto* holder = new QWidget(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(holder);
        auto* status = new QLabel(QStringLiteral("1"), &window);
        layout->addWidget(status);
        auto* inHolder = new QVBoxLayout(holder);
        inHolder->setContentsMargins(0, 0, 0, 0);
        auto* view = new nl::ASGLWidget(holder, false, programDir());
        inHolder->addWidget(view);
        view->setBackgroundColor(osg::Vec4f(background.redF(), background.greenF(), background.blueF(), 1.0f));
        view->updateTriMeshGeode(view->addNode(), makeSquare(1.0), nullptr, GL_FILL, false, nullptr);
        view->home();
        window.setGeometry(40, 40, 360, 280);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();  // Mesa's own context allocations, kept until exit
#endif
        window.show();
        const bool exposed = QTest::qWaitForWindowExposed(&window);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
        ASSERT_TRUE(exposed);
        const QImage drawn = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        double before = 0.0;
        for (int i = 0; i < 50 && before < 0.95; ++i) {
            QTest::qWait(100);
            before = modelShare(drawn, onScreen(*view), background);
        }
        ASSERT_GE(before, 0.95) << "the window shows the view's picture to begin with";

        c.beforeHold(*view);
        holder->setUpdatesEnabled(false);
        c.whileHeld(window, *status);
        QDialog dialog(&window);
        dialog.setGeometry(440, 40, 160, 90);
        dialog.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(500);
        EXPECT_GE(modelShare(drawn, onScreen(*view), background), 0.95);
        dialog.close();
    }
}

} // namespace glwindowtest
