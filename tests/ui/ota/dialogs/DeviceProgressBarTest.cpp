// The device progress bar: colour bands, looks by kind, the help button.
#include "DeviceProgressBar.h"

#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

// Reads the bar's current colour back out of its style sheet: 25 is the length of the searched
// text, so mid() starts right at the colour and section() cuts it at the next semicolon. Without a
// chunk rule the result is empty. Changing the spacing or property order of the style text breaks
// this helper.
QString chunkColour(DeviceProgressBar& bar)
{
    const QString style = bar.findChild<QProgressBar*>()->styleSheet();
    const int at = style.indexOf(QStringLiteral("::chunk{background-color:"));
    return at < 0 ? QString() : style.mid(at + 25).section(QLatin1Char(';'), 0, 0);
}

TEST(DeviceProgressBar, ValuesTakeTheColourOfTheirBand)
{
    struct Band
    {
        int from, to;
        const char* colour;
    };
    // Both ends of a band belong to it: 90 is still green and 91 already orange.
    const std::vector<Band> storage = {{0, 90, "#FF1DCC73"}, {91, 100, "#FFFF9D5D"}};
    const std::vector<Band> battery = {{0, 10, "#FFE64545"}, {11, 20, "#FFFF9D5D"}, {21, 100, "#FF1DCC73"}};
    // Both hold 40 to 60: the colour whose text sorts first wins.
    const std::vector<Band> overlapping = {{40, 100, "#FFFF9D5D"}, {0, 60, "#FFE64545"}};
    // A colour's second band replaces its first; an empty colour is ignored.
    const std::vector<Band> replaced = {{0, 50, "#FFE64545"}, {60, 70, "#FFE64545"}, {0, 100, ""}};
    struct Case
    {
        const std::vector<Band>* bands;
        int value;
        const char* colour;
    } cases[] = {
        {&storage, 50, "#FF1DCC73"},     {&storage, 95, "#FFFF9D5D"},     {&storage, 90, "#FF1DCC73"},
        {&storage, 91, "#FFFF9D5D"},     {&battery, 5, "#FFE64545"},      {&battery, 15, "#FFFF9D5D"},
        {&battery, 80, "#FF1DCC73"},     {&battery, 10, "#FFE64545"},     {&battery, 101, "#FF1DCC73"},
        {&overlapping, 50, "#FFE64545"}, {&overlapping, 80, "#FFFF9D5D"}, {&replaced, 30, "#FF1DCC73"},
        {&replaced, 65, "#FFE64545"},    {nullptr, 30, "#FF1DCC73"},
    };
    for (const Case& c : cases) {
        // A new bar for each row, as bands stay with the bar and would leak into the next case.
        DeviceProgressBar bar(0, QStringLiteral("存储"));
        if (c.bands) {
            for (const Band& b : *c.bands) {
                bar.addColorBand(b.from, b.to, QString::fromLatin1(b.colour));
            }
        }
        // In the replaced set, 30 lies outside the surviving band 60 to 70 and gets the default
        // green, as 101 does above the battery bands.
        bar.setValue(c.value);
        EXPECT_EQ(chunkColour(bar), QLatin1String(c.colour)) << c.value;
        EXPECT_EQ(bar.value(), c.value);
    }
}

// A new bar wears a look chosen by kind; setValue() swaps the whole style for one built from the
// band colour. With no bands added, kind 1 turns from orange to the default green at 42.
TEST(DeviceProgressBar, TheBarChangesItsLookWithTheFirstValue)
{
    for (int kind : {0, 1}) {
        DeviceProgressBar bar(kind, QStringLiteral("当前电量"));
        auto* progress = bar.findChild<QProgressBar*>();
        EXPECT_FALSE(progress->isTextVisible());
        EXPECT_EQ(progress->value(), 0);
        EXPECT_EQ(progress->styleSheet(), DeviceProgressBar::initialBarStyle(kind));
        EXPECT_TRUE(progress->styleSheet().contains(QStringLiteral("border-radius:8px")));
        // The initial styles write colours as #RRGGBB and the value styles as #AARRGGBB, so the
        // two can be told apart even where both are green.
        EXPECT_EQ(chunkColour(bar), kind == 1 ? QStringLiteral("#FF9D5D") : QStringLiteral("#1DCC73"));
        bar.setValue(42);
        EXPECT_EQ(progress->value(), 42);
        EXPECT_EQ(progress->styleSheet(), DeviceProgressBar::valueBarStyle(QStringLiteral("#FF1DCC73")));
        EXPECT_TRUE(progress->styleSheet().contains(QStringLiteral("border-radius:2px;}")));
    }
}

TEST(DeviceProgressBar, TheValueTextStandsByKindAndTheHelpButtonWaitsForItsTip)
{
    // Kind 7 is unknown and must be laid out like kind 0.
    for (int kind : {0, 1, 7}) {
        DeviceProgressBar bar(kind, QStringLiteral("存储"));
        bar.resize(300, 52);
        bar.setValueText(QStringLiteral("12.5GB/64GB"));
        bar.show();
        auto* title = bar.findChild<QLabel*>(QStringLiteral("DeviceAttributeName"));
        auto* value = bar.findChild<QLabel*>(QStringLiteral("DeviceAttributeValue"));
        ASSERT_TRUE(title && value);
        EXPECT_EQ(value->text(), QStringLiteral("12.5GB/64GB"));
        EXPECT_EQ(bar.valueText(), QStringLiteral("12.5GB/64GB"));
        if (kind == 1) {
            // The layout of this kind must fit the 52 pixels given, or the bar would grow.
            EXPECT_EQ(bar.height(), 52);
            // At the right end of the title's row.
            EXPECT_EQ(value->geometry().center().y(), title->geometry().center().y()) << kind;
            EXPECT_GT(value->x(), title->geometry().right()) << kind;
        } else {
            // On its own line, clear of the title and the bar.
            EXPECT_GE(value->y(), title->geometry().bottom()) << kind;
            EXPECT_LE(value->geometry().bottom(), bar.findChild<QProgressBar*>()->y()) << kind;
        }

        QWidget* holder = bar.findChild<QWidget*>(QStringLiteral("PlaceHolder"));
        ASSERT_NE(holder, nullptr);
        // isVisible() is also false for a child of a hidden parent. Since the bar is already
        // shown, the result here speaks for the holder itself.
        EXPECT_FALSE(holder->isVisible());
        bar.setTipText(QStringLiteral("存储"), QStringLiteral("1GB = 1000MB"));
        EXPECT_TRUE(holder->isVisible());
        bar.setTitle(QStringLiteral("Storage"));
        EXPECT_EQ(title->text(), QStringLiteral("Storage"));
    }
}

} // namespace
