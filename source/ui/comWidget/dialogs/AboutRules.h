#pragma once

#include <QString>

// What the about dialog decides and where its links lead.
namespace aboutrules {

enum class CheckOutcome {
    UpToDate,   // the button greys out: "当前已是最新版本"
    NewVersion, // the update prompt is offered
    Failed,     // "检测失败"
};
// replied and latest as the version manager reports them after the check.
CheckOutcome checkOutcome(bool replied, const QString& latest, bool newest);

enum class Page { Agreement, Privacy, Download };
// The maker's web page (https), Chinese for "zh_CN", international otherwise.
QString webPage(Page page, const QString& language);

// The licences page of the components beside the program.
QString licencePageFile();

} // namespace aboutrules
