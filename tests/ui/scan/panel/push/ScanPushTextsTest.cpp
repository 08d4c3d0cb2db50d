// The texts the scan panel shows for its settings push have their English
// translation; the refusal message is kept as a picture in both languages
// (build/<folder>/shots when NALOSCAN_SHOTS_DIR names a folder).

#include "NlMessageBox.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

TEST(ScanPushTextsTest, EveryTextHasItsEnglishTranslation)
{
    const char* texts[] = {"扫描设置", "扫描仪未接受当前扫描设置，请更换设置后重试。", "扫描模式切换中，请耐心等待"};
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOTS_DIR");
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        for (const char* text : texts) {
            const QString shown = QCoreApplication::translate("ScanPanel", text);
            EXPECT_EQ(nltest::hasHan(shown), !english) << text;
        }
        if (!shots.isEmpty()) {
            NlMessageBox box(1, QCoreApplication::translate("ScanPanel", texts[0]),
                             QCoreApplication::translate("ScanPanel", texts[1]), 0x400);
            box.adjustSize();
            QDir().mkpath(shots);
            box.grab().save(shots + (english ? "/refused-en.png" : "/refused-zh.png"));
        }
    }
    nltest::useEnglish(false);
}
