#pragma once

#include <QString>
#include <QUrl>

// The pages behind the Help menu, chosen by the interface language code
// (exact, case-sensitive comparison: "ja_JP" is not "ja").
namespace helplinks {

// "<program folder>/tutorial/usermanual/tutorial_<language>.html".
QString userManualFile(const QString& programFolder, const QString& language);
// The local manual page when it exists, else the online manual: Chinese for
// "zh_CN", Japanese for "ja", English for every other code.
QUrl userManual(const QString& programFolder, const QString& language);
QUrl onlineUserManual(const QString& language);
QUrl videoTutorials();
// The video tutorials entry is hidden for "zh_CN".
bool videoTutorialsShown(const QString& language);
// zh_CN, ja, fr_FR, it_IT, de_DE each have their own video, every other
// code gets the English one.
QUrl firstUseVideo(const QString& language);
// The site for the Chinese market for "zh_CN", the international one else.
QUrl supportPage(const QString& language);
QUrl forumPage();

// Opens the URL with the desktop's handler, without waiting for it.
void open(const QUrl& url);

} // namespace helplinks
