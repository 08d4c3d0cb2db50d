/*
 * Checks language switching against compiled .qm files: which texts a widget shows after a switch,
 * which languages a folder offers, how "Auto" becomes a language code, and what is loaded when the
 * requested file is absent. The language in force belongs to the whole process, so a switch made
 * by one test is still there for the next. The fallback cases therefore start this program again
 * through switchInOwnProcess; the child takes the probe branch of the same test and prints its
 * result, which the parent compares with its table.
 */
#include "LanguageMgr.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>

// Readable QString values in failure messages.
void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}

namespace {

// Translation files are named by this stem and a code, as in NaloScan_en_US.qm; the same stem is
// passed to each switch.
const QString kStem = QStringLiteral("NaloScan");
const QString kLangDir = QStringLiteral(NALOSCAN_TEST_LANG_DIR);

// A widget that sets its texts from Chinese sources and sets them again
// when the language changes, as the program's widgets do.
class LangTestWidget : public QWidget
{
public:
    LangTestWidget()
        : m_scan(new QLabel(this))
        , m_open(new QLabel(this))
    {
        // The labels have to exist before this call, which gives them their first texts; no change
        // event comes for the language already in force.
        retranslate();
    }

    QString scanText() const { return m_scan->text(); }
    QString openText() const { return m_open->text(); }

protected:
    // Qt hands a new language to live widgets as a LanguageChange event. Other changes go straight
    // to the base class, which is called in both cases.
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange) {
            retranslate();
        }
        QWidget::changeEvent(event);
    }

private:
    void retranslate()
    {
        // The Chinese source text is the lookup key within the context "LangTestWidget". When no
        // loaded file translates it, translate() returns the key itself, which is why untranslated
        // texts appear in Chinese.
        m_scan->setText(QCoreApplication::translate("LangTestWidget", "扫描"));
        m_open->setText(QCoreApplication::translate("LangTestWidget", "打开"));
    }

    // Both labels are children of the widget, which deletes them.
    QLabel* m_scan;
    QLabel* m_open;
};

} // namespace

TEST(LanguageMgr, EverySwitchShowsOnlyTheNewLanguage)
{
    // The order of the steps matters. German comes right after English, so its missing second text
    // must show as the source "打开"; a leftover English translator would show "Open" instead.
    struct Step
    {
        const char* request;
        const char* scan;
        const char* open;
        // The code in force after the switch, which differs from the request when a fallback was
        // taken: fr_FR ends as en_US.
        const char* current;
    };
    // de_DE translates only the first text; fr_FR has no file at all.
    const Step steps[] = {
        {"en_US", "Scan", "Open", "en_US"},
        {"de_DE", "Scannen", "打开", "de_DE"},
        {"en_US", "Scan", "Open", "en_US"},
        {"fr_FR", "Scan", "Open", "en_US"},
        {"en_US", "Scan", "Open", "en_US"},
        {"zh_CN", "扫描", "打开", "zh_CN"},
    };
    // One widget lives through all the steps, so its texts change only if the event reaches it.
    LangTestWidget widget;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.request);
        LanguageMgr::switchLanguage(QString::fromUtf8(step.request), kStem, kLangDir);
        // QApplication posts the language change to top-level widgets, so without this call the
        // labels would still hold the texts of the step before.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(widget.scanText(), QString::fromUtf8(step.scan));
        EXPECT_EQ(widget.openText(), QString::fromUtf8(step.open));
        EXPECT_EQ(LanguageMgr::currentLanguage(), QString::fromUtf8(step.current));
        // The default locale has to follow the language in force, not the requested one.
        EXPECT_EQ(QLocale().name(), QString::fromUtf8(step.current));
    }
    LanguageMgr::switchLanguage("en_US", kStem, kLangDir);
    EXPECT_EQ(LanguageMgr::currentLanguageName(), "English");
    LanguageMgr::switchLanguage("de_DE", kStem, kLangDir);
    EXPECT_EQ(LanguageMgr::currentLanguageName(), "Deutsch");
}

TEST(LanguageMgr, AvailableLanguagesListsTheFilesByCode)
{
    nltest::TempDir tmp;
    for (const char* name : {"NaloScan_zh_CN.qm", "NaloScan_en_US.qm", "NaloScan_de_DE.qm",
                             "Other_fr_FR.qm", "NaloScan_it_IT.ts"}) {
        // Empty files are enough, because the listing goes by file name. The French file has
        // another stem and the Italian one another suffix, so neither may appear.
        ASSERT_TRUE(nltest::writeAll(tmp.file(name), QByteArray()));
    }
    const QMap<QString, QString> languages = LanguageMgr::availableLanguages(tmp.path(), kStem);
    // QMap sorts its keys, and the capital "A" puts "Auto" before the lower-case codes.
    EXPECT_EQ(languages.keys(), (QStringList{"Auto", "de_DE", "en_US", "zh_CN"}));
    EXPECT_EQ(languages.values(),
              (QStringList{"Auto", "Deutsch", "English", QLocale("zh_CN").nativeLanguageName()}));

    const QMap<QString, QString> onlyAuto{{"Auto", "Auto"}};
    // A folder that does not exist and a stem without files both still offer "Auto".
    EXPECT_EQ(LanguageMgr::availableLanguages(tmp.file("missing"), kStem), onlyAuto);
    EXPECT_EQ(LanguageMgr::availableLanguages(tmp.path(), "Absent"), onlyAuto);
}

TEST(LanguageMgr, AutoFollowsTheSystemInterfaceLanguage)
{
    // The inputs are passed in, so the cases do not depend on the machine's own locale. Without a
    // file of the language the result is a code with no file: zh from the interface and US from
    // the system give "zh_US".
    struct Case
    {
        const char* system;
        QStringList uiLanguages;
        // The order counts: for de_AT both de_CH and de_DE fit, and the first in the list is
        // taken.
        QStringList available;
        const char* expected;
    };
    const QStringList chineseAndEnglish{"Auto", "en_US", "zh_CN"};
    const Case cases[] = {
        // The interface language wins over the locale's, then the file of
        // the same language is taken.
        {"en_US", {"zh-Hans-CN"}, chineseAndEnglish, "zh_CN"},
        {"en_US", {"zh-Hans-CN"}, {"Auto", "en_US"}, "zh_US"},
        {"de_AT", {"de-AT", "de"}, {"Auto", "de_CH", "de_DE", "en_US"}, "de_CH"},
        {"en_GB", {"en-GB"}, chineseAndEnglish, "en_US"},
        {"fr_FR", {"fr-FR"}, chineseAndEnglish, "fr_FR"},
        {"zh_CN", {}, chineseAndEnglish, "zh_CN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        EXPECT_EQ(LanguageMgr::resolveAutoLanguage(c.system, c.uiLanguages, c.available),
                  QString(c.expected));
    }

    // Whatever the system is, "Auto" ends on a language the interface can
    // show, and the current code says which.
    LanguageMgr::switchLanguage("Auto", kStem, kLangDir);
    // These are the languages with a file in the test folder plus the source language, which needs
    // none. The result depends on the machine, so membership is tested rather than one value.
    const QStringList shown{"de_DE", "en_US", LanguageMgr::sourceLanguage()};
    EXPECT_TRUE(shown.contains(LanguageMgr::currentLanguage()))
        << LanguageMgr::currentLanguage().toStdString();
}

namespace {

// The table below runs each case in a program of its own (this test program
// started again), so that each starts with no translator loaded and with the
// system locale of its case.
const char* const kProbeRequest = "NALOSCAN_TEST_LANG_REQUEST";
const char* const kProbeDir = "NALOSCAN_TEST_LANG_PROBE_DIR";
// Has to name the test below exactly; with another name the child would not reach the probe branch
// and would print no probe lines.
const char* const kProbeFilter = "--gtest_filter=LanguageMgr.FallbackLoadsEnglishElseSourceTexts";

struct Outcome
{
    QString current;
    QString scan;
};

// Copies just the given files to a fresh folder, runs the probe on it and reads two lines from its
// output. On failure the returned strings are empty, so the caller's comparisons fail as well.
Outcome switchInOwnProcess(const char* request, const QStringList& files, const char* systemLocale)
{
    nltest::TempDir dir;
    for (const QString& file : files) {
        if (!QFile::copy(QDir(kLangDir).filePath(file), dir.file(file))) {
            ADD_FAILURE() << "cannot copy " << file.toStdString();
        }
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Locale variables inherited from the developer's shell could decide the system language in
    // place of the case's own; LANGUAGE in particular is a list of preferred interface languages.
    for (const char* name : {"LANGUAGE", "LANG", "LC_ALL", "LC_MESSAGES", "LC_NUMERIC"}) {
        env.remove(name);
    }
    env.insert("LC_ALL", systemLocale);
    env.insert(kProbeRequest, QString::fromUtf8(request));
    env.insert(kProbeDir, dir.path());
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QCoreApplication::applicationFilePath(), {kProbeFilter});
    // Waits up to 60000 ms, one minute. The exit code is also non-zero when a check fails inside
    // the child.
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
        ADD_FAILURE() << "probe failed: " << probe.readAllStandardOutput().toStdString();
        return {};
    }
    Outcome outcome;
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // The rest of the output comes from the test framework and is skipped. The offsets are the
        // prefix lengths: "probe current " has 14 characters and "probe scan " has 11.
        if (line.startsWith("probe current ")) {
            outcome.current = line.mid(14);
        } else if (line.startsWith("probe scan ")) {
            outcome.scan = line.mid(11);
        }
    }
    return outcome;
}

} // namespace

TEST(LanguageMgr, FallbackLoadsEnglishElseSourceTexts)
{
    // In the child the request variable is set, so it does one switch, prints and returns.
    // Returning before the table keeps the child from starting children of its own.
    if (const char* request = std::getenv(kProbeRequest)) {
        LanguageMgr::switchLanguage(QString::fromUtf8(request), kStem, QString::fromLocal8Bit(std::getenv(kProbeDir)));
        std::printf("probe current %s\nprobe scan %s\n", LanguageMgr::currentLanguage().toUtf8().constData(),
                    QCoreApplication::translate("LangTestWidget", "扫描").toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    const QString english = "NaloScan_en_US.qm";
    const QString german = "NaloScan_de_DE.qm";
    // The loaded file shows in the text: "Scan" from the English file,
    // "Scannen" from the German one, the source text "扫描" from none.
    struct Case
    {
        const char* request;
        const char* systemLocale;
        QStringList files;
        const char* shown;
        const char* current;
    };
    const Case cases[] = {
        {"en_US", "C", {english, german}, "Scan", "en_US"},
        {"de_DE", "C", {english, german}, "Scannen", "de_DE"},
        // A language without a file loads the English one.
        {"fr_FR", "C", {english, german}, "Scan", "en_US"},
        {"en_GB", "C", {english}, "Scan", "en_US"},
        {"Auto", "fr_FR.UTF-8", {english, german}, "Scan", "en_US"},
        {"Auto", "C", {english}, "Scan", "en_US"},
        {"Auto", "en_GB.UTF-8", {english, german}, "Scan", "en_US"},
        {"Auto", "de_AT.UTF-8", {english, german}, "Scannen", "de_DE"},
        // The source language needs no file.
        {"zh_CN", "C", {english}, "扫描", "zh_CN"},
        {"Auto", "zh_CN.UTF-8", {english, german}, "扫描", "zh_CN"},
        // No English file either: the source texts, and the code says so.
        {"fr_FR", "C", {german}, "扫描", "zh_CN"},
        {"en_US", "C", {german}, "扫描", "zh_CN"},
        {"Auto", "fr_FR.UTF-8", {}, "扫描", "zh_CN"},
        {"Auto", "en_US.UTF-8", {}, "扫描", "zh_CN"},
    };
    // Each case costs one child process, run one after another.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " on " + c.systemLocale + " with " +
                     c.files.join(' ').toStdString());
        const Outcome outcome = switchInOwnProcess(c.request, c.files, c.systemLocale);
        EXPECT_EQ(outcome.scan, QString::fromUtf8(c.shown));
        EXPECT_EQ(outcome.current, QString::fromUtf8(c.current));
    }
}
