// The instruction text, the vertical caption and the small labels, in
// Chinese and in English.

#include "CalibTipLabel.h"
#include "CalibVLabel.h"
#include "CalibWidgetStyle.h"
#include "LanguageMgr.h"
#include "PropertyLabel.h"
#include "RoundedTransparentWidget.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QStyle>
#include <QVariant>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The interface language as the program switches it.
void switchTo(const QString& code)
{
    LanguageMgr::switchLanguage(code, QStringLiteral("NaloScan"),
                                QCoreApplication::applicationDirPath() + QStringLiteral("/lang"));
    // Runs the queued events before returning, so that widgets have handled LanguageChange by the
    // time a test checks them.
    QCoreApplication::processEvents();
}

class CalibLabels : public ::testing::Test
{
protected:
    // The language is shared by the whole process. TearDown also runs after a failed ASSERT, so
    // the next test does not inherit English.
    void TearDown() override { switchTo(QStringLiteral("zh_CN")); }
};

// A dark frame with the widgets' style rules, as the window gives them.
struct StyledFrame
{
    QWidget frame;
    // Owned by frame as its child, so it goes when the StyledFrame does.
    CalibTipLabel* tip = nullptr;

    StyledFrame()
    {
        frame.setStyleSheet(calibwidgets::styleSheet() +
                            QStringLiteral("QWidget#tipFrame { background: #2B2B2B; }"));
        // The name the QWidget#tipFrame selector matches; without it the dark background would not
        // apply.
        frame.setObjectName(QStringLiteral("tipFrame"));
        frame.setAttribute(Qt::WA_StyledBackground);
        frame.resize(520, 260);
        auto* layout = new QVBoxLayout(&frame);
        // No margins, so the layout can give the tip the frame's full width, which the wrapping
        // depends on.
        layout->setContentsMargins(0, 0, 0, 0);
        tip = new CalibTipLabel(&frame);
        layout->addWidget(tip);
        // Shown here because the layout sets the tip's width on showing, and because isVisible()
        // is false for a child of a hidden window.
        frame.show();
    }
};

} // namespace

TEST_F(CalibLabels, TipTextWrapsForTheLanguage)
{
    struct Case
    {
        const char* language;
        QString text;
        QString screenshot;
    };
    const Case cases[] = {
        {"zh_CN",
         QStringLiteral("请将扫描仪垂直对准标定板，保持距离约四百毫米，缓慢移动直到画面中的圆点全部变为绿色"),
         QStringLiteral("/tmp/calibwidgets-tip-zh.png")},
        {"en_US",
         QStringLiteral("Hold the scanner square to the calibration board at about four hundred millimetres and "
                        "move it slowly until every dot in the picture turns green"),
         QStringLiteral("/tmp/calibwidgets-tip-en.png")},
    };
    for (const Case& c : cases) {
        switchTo(QString::fromLatin1(c.language));
        // Stops the test if the language did not load, since the wrapping checks below would then
        // test the wrong mode.
        ASSERT_EQ(LanguageMgr::currentLanguage(), QString::fromLatin1(c.language));
        StyledFrame styled;
        CalibTipLabel* tip = styled.tip;
        const bool words = QString::fromLatin1(c.language) == QStringLiteral("en_US");
        EXPECT_EQ(tip->wrapsAtSpaces(), words) << c.language;

        tip->setTipText(c.text);
        const QString shown = tip->infoLabel()->text();
        const QStringList lines = shown.split(QLatin1Char('\n'));
        EXPECT_GT(lines.size(), 1) << c.language;
        const QFontMetrics metrics(tip->infoLabel()->font());
        for (const QString& line : lines) {
            EXPECT_FALSE(line.isEmpty()) << c.language;
            // The text must keep 60 pixels clear of the tip's width: at 520 pixels a line may take
            // up to 460.
            EXPECT_LE(metrics.horizontalAdvance(line), tip->width() - 60) << c.language << " " << line.toStdString();
        }
        // Nothing lost or added but the breaks.
        EXPECT_EQ(lines.join(words ? QStringLiteral(" ") : QString()), c.text) << c.language;
        EXPECT_TRUE(tip->infoLabel()->isVisible()) << c.language;
        // save() returns false when the file cannot be written, so this also needs a writable
        // /tmp.
        EXPECT_TRUE(styled.frame.grab().save(c.screenshot));
    }

    // In English a single word wider than the widget stands alone first.
    switchTo(QStringLiteral("en_US"));
    StyledFrame styled;
    // The frame is already visible, so the layout passes the new width on at once. At 160 pixels
    // the 60 kept clear leave 100, too few for the 24 letters below.
    styled.frame.resize(160, 200);
    const QString word = QStringLiteral("Pneumonoultramicroscopic");
    // Calls wrapText directly and checks only the start: no empty line before the long word, no
    // break inside it, and "dust" pushed to a later line.
    EXPECT_TRUE(styled.tip->wrapText(word + QStringLiteral(" dust")).startsWith(word + QLatin1Char('\n')));
}

TEST_F(CalibLabels, EmptyTipHidesAndEmptyLinesGo)
{
    StyledFrame styled;
    // Splits into two empty lines and one with text; only the last may reach the label.
    styled.tip->setTipText(QStringLiteral("\n\n标定"));
    EXPECT_EQ(styled.tip->infoLabel()->text(), QStringLiteral("标定"));
    EXPECT_TRUE(styled.tip->infoLabel()->isVisible());
    styled.tip->setTipText(QString());
    EXPECT_FALSE(styled.tip->infoLabel()->isVisible());
}

TEST_F(CalibLabels, VerticalCaptionFollowsTheLanguage)
{
    switchTo(QStringLiteral("zh_CN"));
    CalibVLabel caption(QStringLiteral("俯仰"));
    // Never shown, yet still told of the language: Qt passes LanguageChange to top-level widgets,
    // hidden ones included.
    caption.resize(40, 120);
    EXPECT_FALSE(caption.isRotated());
    EXPECT_EQ(caption.text(), QStringLiteral("俯\n仰"));

    switchTo(QStringLiteral("en_US")); // delivers LanguageChange
    EXPECT_TRUE(caption.isRotated());
    EXPECT_EQ(caption.text(), QStringLiteral("俯仰"));
    QImage image(caption.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // The pixels are not compared; this only runs the rotated paint path.
    caption.render(&image); // the turned text paints

    // Set while English is active, then stacked by the switch alone: the caption must keep its
    // plain text and lay it out anew, five letters giving four breaks.
    caption.setVText(QStringLiteral("Pitch"));
    switchTo(QStringLiteral("zh_CN"));
    EXPECT_FALSE(caption.isRotated());
    EXPECT_EQ(caption.text(), QStringLiteral("P\ni\nt\nc\nh"));
}

TEST_F(CalibLabels, PropertyLabelAndRoundedPanel)
{
    QWidget frame;
    frame.setStyleSheet(calibwidgets::styleSheet());
    auto* value = new PropertyLabel(QStringLiteral("35cm"), &frame);
    // Set before the frame is shown, so that style rules selecting by object name find it when the
    // label is first polished.
    value->setObjectName(QStringLiteral("calibFrameAngleHighLabel"));
    frame.show();
    EXPECT_EQ(value->palette().color(QPalette::WindowText), QColor(QStringLiteral("#858585")));
    value->setProperty("statusNormal", true);
    // Qt does not re-evaluate a style sheet when a dynamic property changes; unpolish and polish
    // make it match the rules again with statusNormal set.
    value->style()->unpolish(value);
    value->style()->polish(value);
    EXPECT_EQ(value->palette().color(QPalette::WindowText), QColor(QStringLiteral("#FFFFFF")));

    RoundedTransparentWidget panel;
    panel.resize(40, 20);
    const QColor fill(10, 200, 30, 255);
    // Blended at alpha 40 over this fill, the outline's blue would come to about 40 + 30 * 215 /
    // 255 = 65, so the limit of 100 below tells an opaque outline from a blended one.
    panel.setColors(fill, QColor(0, 0, 255, 40));
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so the image holds just what the panel
    // paints.
    panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(20, 10), fill);             // inside: the fill
    // The outline is drawn opaque although its colour is nearly transparent.
    EXPECT_GT(image.pixelColor(20, 0).blue(), 100);
}
