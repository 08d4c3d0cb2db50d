#include "NlEditPanel.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMap>
#include <QSignalSpy>

TEST(NlEditPanelTest, FollowsTheFunctionActions)
{
    QObject owner;
    QMap<int, QAction*> actions;
    for (int id = 700; id <= 721; ++id) {
        actions.insert(id, new QAction(&owner));
    }
    QWidget frame;
    QWidget window;
    NlEditPanel panel(&frame, &window, [&](int id) { return actions.value(id); });
    QSignalSpy exports(&panel, &NlEditPanel::sigExportRequested);

    EXPECT_EQ(panel.currentOperation(), 0);
    actions[705]->trigger();
    EXPECT_EQ(panel.currentOperation(), 705);
    actions[712]->trigger();
    EXPECT_EQ(panel.currentOperation(), 712);
    // Scan, merge and export are not edit pages.
    actions[714]->trigger();
    actions[713]->trigger();
    EXPECT_EQ(panel.currentOperation(), 712);
    for (int id : {716, 719}) {
        actions[id]->trigger();
    }
    ASSERT_EQ(exports.count(), 2);
    EXPECT_EQ(exports.at(0).at(0).toInt(), 716);
    EXPECT_EQ(exports.at(1).at(0).toInt(), 719);
    actions[721]->trigger(); // no design application: nothing happens

    for (const char* s : {"sigKeyTip(QString)", "sigSetColorfulByTexture()", "sigHoleDetectedEditToolbars(bool)"}) {
        EXPECT_GE(panel.metaObject()->indexOfSignal(QMetaObject::normalizedSignature(s)), 0) << s;
    }
    EXPECT_GE(panel.metaObject()->indexOfSlot("slotDesignModel()"), 0);
}

TEST(NlEditPanelTest, TextsInBothLanguages)
{
    QObject owner;
    auto* quick = new QAction(&owner);
    QWidget frame;
    NlEditPanel panel(&frame, nullptr, [&](int id) { return id == 700 ? quick : nullptr; });
    panel.resize(320, 480);
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (bool chosen : {false, true}) {
            if (chosen) {
                quick->trigger();
            }
            for (QLabel* l : panel.findChildren<QLabel*>()) {
                EXPECT_EQ(nltest::hasHan(l->text()), !english) << l->text().toStdString();
            }
        }
        if (!shots.isEmpty()) {
            panel.grab().save(QDir(shots).filePath(english ? "editpanel_en.png" : "editpanel_zh.png"));
        }
    }
    nltest::useEnglish(false);
}
