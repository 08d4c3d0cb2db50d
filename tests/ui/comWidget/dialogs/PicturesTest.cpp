// Pictures of the dialogs in Chinese and English with the application's
// look, saved under artefacts/dialogs of the test build folder; the English
// run shows no Chinese text.
#include "AboutDialog.h"
#include "AttributeDialog.h"
#include "CommonSetNameDialog.h"
#include "ConvertProjectDialog.h"
#include "DialogTestSupport.h"
#include "NaloUtil.h"
#include "NaloVersionTipDialog.h"
#include "NlSkin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Renders five dialogs once in Chinese and once in English, saves a picture of each and checks the
// English ones for leftover Chinese characters. For every dialog the test shows it, lets the event
// loop run, grabs it, and in the English pass hands it to shownTexts, which gathers the texts of
// its labels and of all buttons below it. Style sheet and language belong to the whole
// application, so both are set before the dialogs are built and put back after the loop.
QStringList shownTexts(const QWidget* widget)
{
    QStringList texts = dialogtest::labelTexts(widget);
    for (const QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
        texts << button->text();
    }
    return texts;
}

TEST(DialogPictures, EveryDialogInBothLanguages)
{
    const QString styleBefore = qApp->styleSheet();
    NaloUtil::setAppStyleSheet(NlSkin::apply(*qApp));
    QDir().mkpath(QStringLiteral(NALOSCAN_DIALOGS_PICTURES));
    for (const QString& language : {QStringLiteral("zh_CN"), QStringLiteral("en_US")}) {
        const bool english = language == QLatin1String("en_US");
        if (english) {
            ASSERT_TRUE(dialogtest::useEnglish(true));
        }
        // Declared inside the language loop, so the dialogs of one pass are destroyed before the
        // next language is set and each pass builds its texts afresh.
        std::vector<std::pair<QString, std::unique_ptr<QWidget>>> dialogs;
        auto name = std::make_unique<CommonSetNameDialog>(
            1, english ? QStringLiteral("Rename") : QStringLiteral("重命名"), QString(),
            english ? QStringLiteral("Save") : QStringLiteral("保存"),
            english ? QStringLiteral("Discard") : QStringLiteral("不保存"));
        // Done while the pointer still has its own type; the vector keeps plain QWidget pointers.
        name->setText(QStringLiteral("Bust"));
        dialogs.emplace_back(QStringLiteral("name"), std::move(name));
        dialogs.emplace_back(QStringLiteral("details"),
                             std::make_unique<AttributeDialog>(QStringLiteral("/home/user/Projects/Bust"), QString(), 4));
        dialogs.emplace_back(QStringLiteral("about"), std::make_unique<AboutDialog>());
        dialogs.emplace_back(QStringLiteral("convert"), std::make_unique<ConvertProjectDialog>());
        auto tip = std::make_unique<NaloVersionTipDialog>();
        tip->setVersionText(QStringLiteral("Nalo Scan 5.7.0"));
        tip->setDescription(QStringLiteral("- faster meshing\n- fixes"));
        dialogs.emplace_back(QStringLiteral("versiontip"), std::move(tip));
        for (auto& entry : dialogs) {
            QWidget* dialog = entry.second.get();
            dialog->show();
            // Pending layout and paint events are handled here, before the picture is taken.
            QApplication::processEvents();
            const QImage picture = dialog->grab().toImage();
            EXPECT_FALSE(picture.isNull()) << entry.first.toStdString();
            // One arg() call with all three strings fills the places in a single pass, so a
            // percent sign in the folder's path is not taken for a place. The first picture is
            // name-zh_CN.png.
            EXPECT_TRUE(picture.save(QStringLiteral("%1/%2-%3.png").arg(QStringLiteral(NALOSCAN_DIALOGS_PICTURES), entry.first, language)));
            if (english) {
                for (const QString& text : shownTexts(dialog)) {
                    EXPECT_FALSE(dialogtest::hasHan(text)) << entry.first.toStdString() << ": " << text.toStdString();
                }
            }
        }
    }
    dialogtest::useEnglish(false);
    qApp->setStyleSheet(styleBefore);
}

} // namespace
