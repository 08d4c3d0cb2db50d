/*
 * Drives the rating prompt and the feedback form as real widgets and reads back what a user would
 * see. exec() blocks the test body, so the steps meant for a running prompt are queued on a zero
 * timer first and run inside its event loop. The survey address and the interface language are
 * shared by the whole process, so the tests that change them put them back at the end.
 */
#include "ExperienceDialog.h"
#include "Feedback.h"
#include "JsonConfig.h"
#include "NaloScanConfig.h"
#include "TestSupport.h"
#include "UiLanguage.h"
#include "UrlCatcher.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

void setSurveyUrl(const QString& url)
{
    NaloScanConfig::jsonConfig().setValue(QStringLiteral("common"), QStringLiteral("surveyUrl"), url);
}

// Every text the widget shows: labels and buttons, hidden ones included.
QStringList texts(const QWidget& w)
{
    QStringList out;
    for (QLabel* l : w.findChildren<QLabel*>()) {
        // An empty text has no Han characters and would fail the Chinese round of the language
        // check.
        if (!l->text().isEmpty()) {
            out << l->text();
        }
    }
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
        if (!b->text().isEmpty()) {
            out << b->text();
        }
    }
    return out;
}

} // namespace

TEST(ExperienceDialogTest, OnePromptAtATime)
{
    QWidget window;
    ExperienceDialog first(&window);
    // -1 is neither Rejected (0) nor Accepted (1), so the checks below fail if the timer's steps
    // did not run.
    int second = -1;
    int again = -1;
    bool showingInside = false;
    // Both inner exec() calls must return at once; done() then ends the outer one.
    QTimer::singleShot(0, [&] {
        showingInside = ExperienceDialog::isShowing();
        ExperienceDialog other(&window);
        second = other.exec();
        again = first.exec();
        first.done(QDialog::Accepted);
    });
    EXPECT_EQ(first.exec(), QDialog::Accepted);
    EXPECT_TRUE(showingInside);
    EXPECT_EQ(second, QDialog::Rejected);
    EXPECT_EQ(again, QDialog::Rejected);
    EXPECT_FALSE(ExperienceDialog::isShowing());

    // Opened without waiting (as the main window does), it holds the flag
    // until it closes.
    auto* opened = new ExperienceDialog(&window);
    // Qt deletes the dialog after the close, hence the heap; the pointer is not used after
    // close().
    opened->setAttribute(Qt::WA_DeleteOnClose);
    opened->open();
    EXPECT_TRUE(ExperienceDialog::isShowing());
    ExperienceDialog other(&window);
    EXPECT_EQ(other.exec(), QDialog::Rejected);
    opened->close();
    EXPECT_FALSE(ExperienceDialog::isShowing());
    // The object refused above can run once the flag is free.
    QTimer::singleShot(0, [&] { other.done(QDialog::Accepted); });
    EXPECT_EQ(other.exec(), QDialog::Accepted);
}

TEST(ExperienceDialogTest, RatingOpensTheSurveyPageAndCloses)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://survey.example.org/naloscan?lang=zh", true},
        {"http://survey.example.org/naloscan", false},
        {"", false},
    };
    for (const auto& [url, opens] : cases) {
        SCOPED_TRACE(url);
        // Both handlers are in place before the click, so neither scheme reaches a real browser
        // and an http page opened by mistake is counted.
        UrlCatcher https(QStringLiteral("https"));
        UrlCatcher http(QStringLiteral("http"));
        setSurveyUrl(QString::fromLatin1(url));
        QWidget window;
        ExperienceDialog prompt(&window);
        QTimer::singleShot(0, [&] {
            auto* button = prompt.findChild<QPushButton*>(QStringLiteral("questionButton"));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        });
        prompt.exec();
        EXPECT_FALSE(prompt.isVisible());
        EXPECT_FALSE(ExperienceDialog::isShowing());
        EXPECT_TRUE(http.urls.empty());
        // Stops the test on a wrong count, so that urls[0] below exists.
        ASSERT_EQ(https.urls.size(), opens ? 1u : 0u);
        if (opens) {
            EXPECT_EQ(https.urls[0], QUrl(QString::fromLatin1(url)));
        }
    }
    setSurveyUrl(QString());
}

TEST(GuideTextsTest, FormAndPromptInBothLanguages)
{
    QWidget window;
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        // The form follows a switch while open; the prompt takes the
        // language it is made in.
        Feedback feedback(&window);
        // Switches away and back while the form is open. No event loop runs here, so the posted
        // LanguageChange events are delivered by hand.
        ASSERT_TRUE(nltest::useEnglish(!english));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        ASSERT_TRUE(nltest::useEnglish(english));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        ExperienceDialog experience(&window);
        const std::pair<QWidget*, const char*> dialogs[] = {{&feedback, "feedback"}, {&experience, "experience"}};
        for (const auto& d : dialogs) {
            const QStringList shown = texts(*d.first);
            // Lower bounds, so that the loop below cannot pass by finding no texts.
            EXPECT_GE(shown.size(), d.first == &feedback ? 11 : 3);
            for (const QString& t : shown) {
                // In Chinese a text must hold a Han character, in English none may.
                EXPECT_EQ(nltest::hasHan(t), !english) << d.second << ": " << t.toStdString();
            }
            if (!shots.isEmpty()) {
                d.first->show();
                QTest::qWait(50);
                d.first->grab().save(QDir(shots).filePath(QString("%1_%2.png").arg(d.second, english ? "en" : "zh")));
                d.first->hide();
            }
        }
    }
    nltest::useEnglish(false);
}
