// Pictures of the gauge and the material settings dialog in Chinese and
// English with the application's look, saved under artefacts/gauge of the
// test build folder; the English run shows no Chinese text.
#include "DistanceStatusDisplayWidget.h"
#include "GaugeTestSupport.h"
#include "MaterialSettingDialog.h"
#include "NaloUtil.h"
#include "NlSkin.h"
#include "WordDisplay.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Shows the gauge and the material settings dialog in each language, saves a picture of both and
// looks for Chinese characters in the English ones. The gauge gets its limits from a fake source
// with one record, and a histogram has to be fed before its marks can be refreshed. shownTexts
// gathers what a widget displays from its labels, buttons and WordDisplay children, and the test
// adds the window title. Style sheet and language are shared by the application and put back
// afterwards.
QStringList shownTexts(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        texts << label->text();
    }
    for (const QAbstractButton* button : widget.findChildren<QAbstractButton*>()) {
        texts << button->text();
    }
    for (const WordDisplay* word : widget.findChildren<WordDisplay*>()) {
        texts << word->text();
    }
    return texts;
}

TEST(GaugePictures, GaugeAndMaterialDialogInBothLanguages)
{
    const QString styleBefore = qApp->styleSheet();
    NaloUtil::setAppStyleSheet(NlSkin::apply(*qApp));
    auto fake = std::make_shared<gaugetest::FakeThresholds>();
    ScanParamThreshold general;
    general.dmin = 150;
    general.dmax = 400;
    general.zminRange = 50;
    // Makes the last mark "1000mm", the longest text the column has to show in this test.
    general.zmaxRange = 1000;
    // The key matches the four "0" parameters passed with the histogram below; with another key
    // the lookup would fail and the marks would have no record.
    fake->records[std::make_tuple(0, 0, 0, 0)] = general;

    for (const QString& language : {QStringLiteral("zh_CN"), QStringLiteral("en_US")}) {
        const bool english = language == QLatin1String("en_US");
        if (english) {
            ASSERT_TRUE(gaugetest::useEnglish(true));
        }
        DistanceStatusDisplayWidget gauge(nullptr, gaugetest::fakeSource(fake));
        gauge.setFixedSize(120, 420);
        std::vector<int> histogram(1000, 0);
        for (int d = 140; d < 330; ++d) {
            histogram[static_cast<std::size_t>(d)] = 300 - std::abs(d - 220) * 3;
        }
        gauge.updateDepthHistogram(histogram, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                   QStringLiteral("0"));
        gauge.updateScaleLabels();
        gauge.show();
        // The label widths checked next are settled only once the window is laid out and shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&gauge));
        // Every distance mark is shown whole ("1000mm", not "1000mn").
        for (QLabel* label : gauge.findChildren<QLabel*>(QStringLiteral("scaleLabel"))) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << label->text().toStdString();
        }

        MaterialSettingDialog dialog;
        dialog.setColorAndMaterial(2, 2);
        dialog.show();
        QApplication::processEvents();

        // The casts give both pointers one type, which the braced list needs.
        for (QWidget* widget : {static_cast<QWidget*>(&gauge), static_cast<QWidget*>(&dialog)}) {
            const QString name =
                (widget == &gauge ? QStringLiteral("gauge_") : QStringLiteral("material_")) + language;
            EXPECT_TRUE(gaugetest::savePicture(*widget, name)) << name.toStdString();
            if (english) {
                for (const QString& text : shownTexts(*widget)) {
                    EXPECT_FALSE(gaugetest::hasHan(text)) << name.toStdString() << ": " << text.toStdString();
                }
                // The title belongs to the window itself and not to a child, so shownTexts doesn't
                // return it.
                EXPECT_FALSE(gaugetest::hasHan(widget->windowTitle())) << name.toStdString();
            }
        }
        // Switched back within the pass, after both widgets have been checked.
        if (english) {
            ASSERT_TRUE(gaugetest::useEnglish(false));
        }
    }
    NaloUtil::setAppStyleSheet(styleBefore);
}

} // namespace
