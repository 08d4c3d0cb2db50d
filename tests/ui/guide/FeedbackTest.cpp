#include "ExperienceDialog.h"
#include "Feedback.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QLabel>

TEST(FeedbackTest, DialogsShowTextsInBothLanguages)
{
    QWidget window;
    Feedback feedback(&window);
    ExperienceDialog experience(&window);
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    const std::pair<QWidget*, const char*> dialogs[] = {{&feedback, "feedback"}, {&experience, "experience"}};
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (const auto& d : dialogs) {
            QLabel* note = d.first->findChild<QLabel*>("panelNote");
            ASSERT_NE(note, nullptr);
            EXPECT_EQ(nltest::hasHan(note->text()), !english) << note->text().toStdString();
            if (!shots.isEmpty()) {
                d.first->adjustSize();
                d.first->grab().save(QDir(shots).filePath(QString("%1_%2.png").arg(d.second, english ? "en" : "zh")));
            }
        }
    }
    nltest::useEnglish(false);
}
