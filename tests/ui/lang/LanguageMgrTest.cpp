#include "LanguageMgr.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}

namespace {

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
        retranslate();
    }

    QString scanText() const { return m_scan->text(); }
    QString openText() const { return m_open->text(); }

protected:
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
        m_scan->setText(QCoreApplication::translate("LangTestWidget", "扫描"));
        m_open->setText(QCoreApplication::translate("LangTestWidget", "打开"));
    }

    QLabel* m_scan;
    QLabel* m_open;
};

} // namespace

TEST(LanguageMgr, EverySwitchShowsOnlyTheNewLanguage)
{
    struct Step
    {
        const char* request;
        const char* scan;
        const char* open;
        const char* current;
    };
    // de_DE translates only the first text; fr_FR has no file at all.
    const Step steps[] = {
        {"en_US", "Scan", "Open", "en_US"},
        {"de_DE", "Scannen", "打开", "de_DE"},
        {"en_US", "Scan", "Open", "en_US"},
        {"fr_FR", "扫描", "打开", "zh_CN"},
        {"en_US", "Scan", "Open", "en_US"},
        {"zh_CN", "扫描", "打开", "zh_CN"},
    };
    LangTestWidget widget;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.request);
        LanguageMgr::switchLanguage(QString::fromUtf8(step.request), kStem, kLangDir);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(widget.scanText(), QString::fromUtf8(step.scan));
        EXPECT_EQ(widget.openText(), QString::fromUtf8(step.open));
        EXPECT_EQ(LanguageMgr::currentLanguage(), QString::fromUtf8(step.current));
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
        ASSERT_TRUE(nltest::writeAll(tmp.file(name), QByteArray()));
    }
    const QMap<QString, QString> languages = LanguageMgr::availableLanguages(tmp.path(), kStem);
    EXPECT_EQ(languages.keys(), (QStringList{"Auto", "de_DE", "en_US", "zh_CN"}));
    EXPECT_EQ(languages.values(),
              (QStringList{"Auto", "Deutsch", "English", QLocale("zh_CN").nativeLanguageName()}));

    const QMap<QString, QString> onlyAuto{{"Auto", "Auto"}};
    EXPECT_EQ(LanguageMgr::availableLanguages(tmp.file("missing"), kStem), onlyAuto);
    EXPECT_EQ(LanguageMgr::availableLanguages(tmp.path(), "Absent"), onlyAuto);
}

TEST(LanguageMgr, AutoFollowsTheSystemInterfaceLanguage)
{
    struct Case
    {
        const char* system;
        QStringList uiLanguages;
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
    const QStringList shown{"de_DE", "en_US", LanguageMgr::sourceLanguage()};
    EXPECT_TRUE(shown.contains(LanguageMgr::currentLanguage()))
        << LanguageMgr::currentLanguage().toStdString();
}
