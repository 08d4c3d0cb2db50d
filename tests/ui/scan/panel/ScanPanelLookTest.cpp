// The scan panel in the application's dark look: the settings' captions sit
// on the panel's ground like their neighbours, with the settings enabled and
// disabled (a scan under way).
#include "NlSkin.h"
#include "ScanPanel.h"
#include "ScanPanelLook.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QLabel>

namespace {

// The colour of the caption's ground: the corner of its own rectangle, in
// the panel's picture (the text starts further in).
QColor groundOf(const QImage& picture, const ScanPanel& panel, const QLabel* label)
{
    const QPoint corner = label->mapTo(&panel, QPoint(1, 1));
    return picture.pixelColor(corner);
}

// The application's look for one test: the dark style sheet with the scan
// panel's rules; the sheet before and Chinese come back afterwards.
struct ApplicationLook
{
    const QString previous = qApp->styleSheet();
    ApplicationLook()
    {
        qApp->setStyleSheet(NlSkin::apply(*qApp) + QLatin1Char('\n') + scanpanel::styleSheetFragment());
    }
    ~ApplicationLook()
    {
        nltest::useEnglish(false);
        qApp->setStyleSheet(previous);
    }
};

} // namespace

TEST(ScanPanelLookTest, CaptionsSitOnThePanelGroundEnabledAndDisabled)
{
    const ApplicationLook look;
    ScanPanel panel(nullptr);
    // The pattern caption (the accuracy caption shares its name, hidden).
    QLabel* pattern = nullptr;
    for (QLabel* l : panel.findChildren<QLabel*>(QStringLiteral("scanPrecisionLabel"))) {
        if (l->text() == QCoreApplication::translate("ScanPanel", "扫描模式")) {
            pattern = l;
        }
    }
    auto* object = panel.findChild<QLabel*>(QStringLiteral("scanObjectLabel"));
    QLabel* turntable = nullptr;
    for (QLabel* l : panel.findChildren<QLabel*>()) {
        if (l->text() == QCoreApplication::translate("ScanPanel", "转台自动摄影设置")) {
            turntable = l;
        }
    }
    ASSERT_NE(pattern, nullptr);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(turntable, nullptr);
    // The automatic turntable line shows while that scan kind is chosen.
    turntable->parentWidget()->show();
    panel.resize(340, 900);
    panel.show();
    QApplication::processEvents();

    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    for (const bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(std::string(english ? "en " : "zh ") + (enabled ? "enabled" : "disabled"));
            panel.setSettingsEnabled(enabled);
            QApplication::processEvents();
            const QImage picture = panel.grab().toImage();
            if (!shots.isEmpty()) {
                picture.save(QDir(shots).filePath(QStringLiteral("scanpanel_look_%1_%2.png")
                                                      .arg(english ? "en" : "zh", enabled ? "on" : "off")));
            }
            const QColor ground = groundOf(picture, panel, pattern);
            EXPECT_EQ(groundOf(picture, panel, object).name(), ground.name());
            EXPECT_EQ(groundOf(picture, panel, turntable).name(), ground.name());
            // The turntable caption stays enabled like the pattern caption,
            // and reads like it.
            EXPECT_EQ(turntable->palette().color(turntable->foregroundRole()).name(),
                      pattern->palette().color(pattern->foregroundRole()).name());
            EXPECT_EQ(turntable->font().pixelSize(), pattern->font().pixelSize());
            // Its whole text shows beside the settings button (the English
            // one wraps).
            EXPECT_LE(turntable->minimumSizeHint().width(), turntable->width());
            EXPECT_LE(turntable->heightForWidth(turntable->width()), turntable->height());
        }
    }
}
