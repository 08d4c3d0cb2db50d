// Looks and states of the button family and the two switches.
#include "NlBaseResources.h"
#include "NlImageTextButton.h"
#include "NlVolatileButton.h"
#include "SwitchButton.h"
#include "SwitchIconButton.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Renders the widget off screen with grab(), children included, so it also works on widgets that
// were never shown. The position is in widget coordinates, which match image pixels only at a
// device pixel ratio of 1.
QColor pixelAt(QWidget& widget, const QPoint& pos)
{
    return widget.grab().toImage().pixelColor(pos);
}

// Compares channel by channel and ignores alpha. The tolerance is inclusive: with the default 6, a
// channel of 0x3A accepts 0x34 to 0x40, and 0 demands an exact match.
bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(NlVolatileButton, TypeSelectsLookAndReplacesTheWholeSheet)
{
    const QColor accent(0xFF, 0x55, 0x57);
    const QColor compactNormal(0x3A, 0x3A, 0x3A);
    struct Case {
        int previous;
        int type;
        bool enabled;
        QColor background;
    };
    // Each row sets one type and then another on the same button, so a rule left over from the
    // first sheet would show. In {3, 0} the grey 0x3A3A3A has to give way fully to the accent
    // 0xFF5557.
    const Case cases[] = {
        {0, 0, true, accent},
        {0, 2, true, accent},
        {0, 3, true, compactNormal},
        {3, 7, true, accent},   // unknown values give the accent look
        {1, -1, true, accent},
        {3, 0, true, accent},   // nothing of the compact grey remains
        {0, 0, false, QColor(0x3A, 0x3A, 0x3A)},
        {0, 2, false, QColor(0x5C, 0x5C, 0x5C)},
    };
    for (const Case& c : cases) {
        NlVolatileButton button(QStringLiteral("检测"));
        button.resize(120, 36);
        button.setButtonType(c.previous);
        button.setButtonType(c.type);
        // Disabling comes after the type is set, so the last two rows sample the disabled colour
        // of the sheet just chosen.
        button.setEnabled(c.enabled);
        // Left of the text, inside the 4 px corner radius.
        EXPECT_TRUE(near(pixelAt(button, QPoint(8, 18)), c.background))
            << "type " << c.type << " after " << c.previous << " enabled " << c.enabled << ": "
            << pixelAt(button, QPoint(8, 18)).name().toStdString();
        // The sheet has to equal the one for the type alone. This catches leftovers that do not
        // affect the one sampled pixel.
        EXPECT_EQ(button.styleSheet(), NlVolatileButton::typeStyleSheet(c.type));
    }

    NlVolatileButton normal(QStringLiteral("应用"));
    normal.resize(120, 36);
    normal.setButtonType(1);
    // Type 1 is only required to differ from the accent; its exact colour is not fixed here.
    EXPECT_FALSE(near(pixelAt(normal, QPoint(8, 18)), accent));
}

TEST(NlImageTextButton, IconAtPictureSizeWithNormalLook)
{
    // A ":/" path resolves only against registered resources, so this has to run before a button
    // looks up its picture.
    nlInitBaseResources();
    NlImageTextButton withPicture(QStringLiteral("打开文件夹"), QStringLiteral(":/res/icon/button/icon_export_file.svg"));
    EXPECT_EQ(withPicture.iconSize(), QSize(16, 16));
    EXPECT_FALSE(withPicture.icon().isNull());
    EXPECT_EQ(withPicture.styleSheet(), NlVolatileButton::typeStyleSheet(1));

    // A picture that cannot be loaded still gives a usable button: text and look stay, and the
    // icon size drops to 0 x 0.
    NlImageTextButton missing(QStringLiteral("打开文件夹"), QStringLiteral(":/res/no/such/picture.png"));
    EXPECT_EQ(missing.text(), QStringLiteral("打开文件夹"));
    EXPECT_EQ(missing.iconSize(), QSize(0, 0));
    EXPECT_EQ(missing.styleSheet(), NlVolatileButton::typeStyleSheet(1));

    missing.setButtonType(2);
    EXPECT_EQ(missing.styleSheet(), NlVolatileButton::typeStyleSheet(2));
}

TEST(SwitchButton, ChangeEmitsOnceAndRestylesAtOnce)
{
    SwitchButton button;
    button.resize(60, 30);
    // Qt evaluates property selectors when a widget is polished, not when the property changes.
    // The two greys therefore show whether setChoose() also restyles the button.
    button.setStyleSheet(QStringLiteral("SwitchButton[choose=\"true\"]{border: none; background-color: #474747;}"
                                        "SwitchButton[choose=\"false\"]{border: none; background-color: #383838;}"));
    // The spy counts across the whole test: 0 after setting the same value, 1 after the change to
    // true, still 1 after a repeat, 2 after the write through the property.
    QSignalSpy changed(&button, &SwitchButton::chooseChanged);
    EXPECT_FALSE(button.choose());
    EXPECT_TRUE(near(pixelAt(button, QPoint(5, 5)), QColor(0x38, 0x38, 0x38), 0));

    button.setChoose(false);
    EXPECT_EQ(changed.count(), 0);

    button.setChoose(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(button.choose());
    EXPECT_TRUE(button.property("choose").toBool());
    EXPECT_TRUE(near(pixelAt(button, QPoint(5, 5)), QColor(0x47, 0x47, 0x47), 0));

    button.setChoose(true);
    EXPECT_EQ(changed.count(), 1);

    // The property is writable through the meta-object as well.
    button.setProperty("choose", false);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(near(pixelAt(button, QPoint(5, 5)), QColor(0x38, 0x38, 0x38), 0));
}

TEST(SwitchButton, ClickLeavesStateToTheOwner)
{
    SwitchButton button;
    button.resize(60, 30);
    button.show();
    // Clicked once while off and once while on, so a toggle in either direction would be noticed.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.choose());
    button.setChoose(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.choose());
}

TEST(SwitchIconButton, ChosenStateTurnsDotAndBarRed)
{
    SwitchIconButton button;
    button.setText(QStringLiteral("单帧"));
    button.resize(160, 40);
    // The caption goes to a child label and not to the button's own text; the search below skips
    // that label by its text.
    EXPECT_TRUE(button.text().isEmpty());

    QLabel* dot = nullptr;
    for (QLabel* label : button.findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("单帧")) {
            continue;
        }
        // The dot has no name to search for, so its 4 x 4 minimum size identifies it. Another
        // label with that minimum size would make this pick ambiguous.
        if (label->minimumSize() == QSize(4, 4)) {
            dot = label;
        }
    }
    ASSERT_NE(dot, nullptr);
    const QPoint barPixel(button.width() - 2, button.height() / 2);

    button.grab(); // lays the children out
    // geometry() is relative to the dot's parent, so this is a button coordinate only while the
    // dot is a direct child of the button.
    const QPoint dotPixel = dot->geometry().center();
    // Six pixels left of the centre is clear of a dot 4 px wide, so this samples plain background.
    // An unchosen dot has to match it exactly.
    const QColor background = pixelAt(button, dotPixel - QPoint(6, 0));
    EXPECT_TRUE(near(pixelAt(button, barPixel), QColor(0x3D, 0x3D, 0x3D), 0));
    EXPECT_TRUE(near(pixelAt(button, dotPixel), background, 0));

    QSignalSpy changed(&button, &SwitchIconButton::chooseChanged);
    button.setChoose(true);
    EXPECT_EQ(changed.count(), 1);
    // The red gets a tolerance of 12, so 0xE6 (230) accepts 218 to 242, while the resting bar has
    // to match exactly.
    EXPECT_TRUE(near(pixelAt(button, barPixel), QColor(0xE6, 0x45, 0x45), 12));
    EXPECT_TRUE(near(pixelAt(button, dotPixel), QColor(0xE6, 0x45, 0x45), 12));

    button.setChoose(true);
    EXPECT_EQ(changed.count(), 1);
    button.setChoose(false);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(near(pixelAt(button, barPixel), QColor(0x3D, 0x3D, 0x3D), 0));
}
