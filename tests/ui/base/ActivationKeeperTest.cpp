// A closing window hands the activation back to the window the user is back
// in, so its shortcuts keep working without a window manager to do it, and
// a window opened as another one closes keeps the activation it takes.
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

// Lets the window system's focus reports and any hand-back arrive.
void settle()
{
    nltest::waitUntil([] { return false; }, 300);
}

class ActivationKeeper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nlKeepActivationAcrossWindows(*qApp);
        nlKeepActivationAcrossWindows(*qApp);  // once is enough
        main.setGeometry(100, 100, 400, 300);
        ASSERT_TRUE(showActive(main));
    }

    QMainWindow main;
};

} // namespace

TEST_F(ActivationKeeper, AClosingWindowGivesTheActivationBack)
{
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

    // Both closed in one go (the dialog closes with its question): the
    // activation goes on to the window below both.
    ASSERT_TRUE(showActive(dialog));
    ASSERT_TRUE(showActive(message));
    message.hide();
    dialog.hide();
    EXPECT_TRUE(turnsActive(main));
    settle();
    EXPECT_EQ(QApplication::activeWindow(), &main);

    // A window that came up over nothing of ours (the start page) hands
    // the activation to the main window that shows beside it.
    main.hide();
    QWidget start;
    start.setGeometry(120, 120, 300, 200);
    ASSERT_TRUE(showActive(start));
    main.show();
    start.hide();
    EXPECT_TRUE(turnsActive(main));

    // A window that never took the activation leaves it where it is.
    QWidget quiet;
    quiet.setAttribute(Qt::WA_ShowWithoutActivating);
    quiet.setGeometry(600, 100, 100, 100);
    quiet.show();
    QDialog other(&main);
    other.setGeometry(150, 150, 200, 150);
    ASSERT_TRUE(showActive(other));
    quiet.hide();
    settle();
    EXPECT_EQ(QApplication::activeWindow(), &other);
    other.hide();
    EXPECT_TRUE(turnsActive(main));
}

// A progress dialog closes and its caller opens the next window at once (a
// file dialog, a page it activates): the hand-back does not take the
// activation away from it to the main window. A hint that takes no
// activation of its own leaves it to the main window.
TEST_F(ActivationKeeper, AWindowOpenedAsAnotherClosesKeepsTheActivationItTakes)
{
    const bool windowSystem = QGuiApplication::platformName() == QLatin1String("xcb");
    const struct
    {
        const char* what;
        Qt::WindowType type;
        bool modal;
        bool activated;  // by its opener
        bool keeps;      // the activation ends with it (else with the main window)
    } cases[] = {
        {"a modal dialog", Qt::Dialog, true, false, true},
        {"a window its opener activates", Qt::Dialog, false, true, true},
        // Without a window manager nothing activates a window that shows;
        // elsewhere the desktop decides.
        {"a hint", Qt::Tool, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.keeps && !windowSystem) {
            continue;
        }
        QDialog progress(&main);
        progress.setGeometry(150, 150, 200, 150);
        ASSERT_TRUE(showActive(progress));
        QDialog next(&main, c.type);
        next.setGeometry(170, 170, 300, 200);
        next.setModal(c.modal);

        progress.hide();
        next.show();
        if (c.activated) {
            next.activateWindow();
        }
        QWidget& expected = c.keeps ? static_cast<QWidget&>(next) : main;
        EXPECT_TRUE(turnsActive(expected));
        settle();
        EXPECT_EQ(QApplication::activeWindow(), &expected);

        next.hide();
        EXPECT_TRUE(turnsActive(main));
    }
}
