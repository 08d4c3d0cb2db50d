// A closing window hands the activation back to the window below it, so the
// shortcuts of that window keep working without a window manager to do it.
#include "NlActivationKeeper.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

bool turnsActive(QWidget& w)
{
    return nltest::waitUntil([&w] { return QApplication::activeWindow() == &w; }, 3000);
}

bool showActive(QWidget& w)
{
    w.show();
    w.activateWindow();
    return turnsActive(w);
}

} // namespace

TEST(ActivationKeeper, AClosingWindowGivesTheActivationBack)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs a window system";
    }
    nlKeepActivationAcrossWindows(*qApp);
    nlKeepActivationAcrossWindows(*qApp); // once is enough

    QWidget main;
    main.setGeometry(100, 100, 400, 300);
    ASSERT_TRUE(showActive(main));

    // A dialog over the main window, then a message over the dialog: each
    // hands back to the one it came over.
    QDialog dialog(&main);
    dialog.setGeometry(150, 150, 200, 150);
    ASSERT_TRUE(showActive(dialog));
    QDialog message(&dialog);
    message.setGeometry(180, 180, 120, 80);
    ASSERT_TRUE(showActive(message));
    message.hide();
    EXPECT_TRUE(turnsActive(dialog));
    dialog.hide();
    EXPECT_TRUE(turnsActive(main));

    // A window that came up over nothing of ours (the start page) hands
    // the activation to the main window that shows beside it.
    QMainWindow start;
    main.hide();
    QMainWindow program;
    program.setGeometry(100, 100, 400, 300);
    ASSERT_TRUE(showActive(start));
    program.show();
    start.hide();
    EXPECT_TRUE(turnsActive(program));
    program.hide();
    main.show();
    ASSERT_TRUE(showActive(main));

    // A window that never took the activation leaves it where it is.
    QWidget quiet;
    quiet.setAttribute(Qt::WA_ShowWithoutActivating);
    quiet.setGeometry(600, 100, 100, 100);
    quiet.show();
    QDialog other(&main);
    other.setGeometry(150, 150, 200, 150);
    ASSERT_TRUE(showActive(other));
    quiet.hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &other);
    other.hide();
    EXPECT_TRUE(turnsActive(main));
}
