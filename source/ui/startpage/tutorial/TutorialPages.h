#pragma once

#include <QString>
#include <QUrl>

// The local pages the start page shows, installed beside the program under
// "tutorial": the learning page ("startpage"), the contact page ("support"),
// the survey page ("surveys") and the fallback page shown when a page
// cannot be loaded. And the rule for links that leave the program.
namespace tutorialpages {

// <program folder>/tutorial/<folder>
QString folderPath(const QString& folder);

// The page "index-<language>.html" of the folder, or "index-en_US.html" when
// the language's file does not exist there.
QUrl indexPage(const QString& folder, const QString& language);
// The page "index-<language>.html" of the folder, whether it exists or not.
QUrl indexPageAsIs(const QString& folder, const QString& language);
// "startpage/tutorial_<language>.html": shown once when a page fails.
QUrl fallbackPage(const QString& language);
// "surveys/survey-en_US.html": the survey is always the English page.
QUrl surveyPage();

// Links opened outside the program, in the user's browser: http and https
// with a host. Anything else (local files, other schemes) would start
// whatever program the desktop ties to it.
bool opensInBrowser(const QUrl& url);

} // namespace tutorialpages
