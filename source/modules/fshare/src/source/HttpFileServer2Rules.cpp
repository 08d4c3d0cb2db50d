/*
 * Works out what one progress report of the peer leads to, and two timing decisions, from the
 * arguments alone. The current flags come in unchanged and a changed copy goes out in the step, so
 * nothing is kept here between calls. A report goes through the error test, then the begin test,
 * then the choice by finish code, and so gives one or two notices.
 */
#include "HttpFileServer2Rules.h"

#include "NaloFShareVersion.h"
#include "NaloTransNoticeType.h"

namespace httpfileserver2 {

namespace {

std::string summary(const char* what, std::uint64_t current, std::uint64_t total, int finish, const std::string& path)
{
    return std::string("[file transfer] ") + what + ", current: " + std::to_string(current)
           + ", total: " + std::to_string(total) + ", finish: " + std::to_string(finish) + ", path: " + path;
}

} // namespace

ProgressStep progressStep(const Flags& flags, std::uint64_t current, std::uint64_t total, const std::string& path,
                          int finish, int error)
{
    ProgressStep step;
    step.flags = flags;
    nl::NaloTransNotice notice;
    notice.curSize = nl::NaloTransNotice::toKiB(current);
    notice.totalSize = nl::NaloTransNotice::toKiB(total);
    notice.donePercent = nl::NaloTransNotice::fraction(current, total);
    notice.path = path;
    notice.version = nl::NaloFShareVersion2;

    // An error code outranks finish: with error 7 and finish 2 the step holds one failed notice,
    // result is false and the flags stay as they came in.
    if (error != 0) {
        step.logLine = "[file transfer] transfer error: " + std::to_string(error) + ", current: "
                       + std::to_string(current) + ", total: " + std::to_string(total);
        notice.type = nl::NaloTransFailed;
        step.notices.push_back(notice);
        step.result = false;
        return step;
    }
    // The first report with finish 1 gives two notices of equal sizes, begin at index 0 and then
    // progress; later ones give progress alone. A transfer that opens with finish 2 gets no begin
    // notice, and isBegin stays false.
    if (finish == 1 && !flags.isBegin) {
        step.logLine = "[file transfer] transfer is begin";
        nl::NaloTransNotice begin = notice;
        begin.type = nl::NaloTransBegin;
        step.beginIndex = 0;
        step.notices.push_back(begin);
        step.flags.isBegin = true;
    }
    switch (finish) {
    case 1:
        notice.type = nl::NaloTransProgress;
        break;
    case 2:
        step.logLine = summary("success", current, total, finish, path);
        notice.type = nl::NaloTransFinished;
        step.flags.isStop = true;
        step.flags.isFinished = true;
        break;
    case 3:
        step.logLine = summary("cancel", current, total, finish, path);
        notice.type = nl::NaloTransCancelled;
        step.flags.isStop = true;
        break;
    case 4:
    case 5:
    case 6:
        step.logLine = summary("fail", current, total, finish, path);
        notice.type = nl::NaloTransFailed;
        step.flags.isStop = true;
        break;
    default:
        step.logLine = "[file transfer] unknow error";
        notice.type = nl::NaloTransFailed;
        step.flags.isStop = true;
        break;
    }
    step.notices.push_back(notice);
    return step;
}

nl::NaloTransNotice heartbeatLostNotice()
{
    nl::NaloTransNotice notice;
    notice.type = nl::NaloTransFailed;
    notice.version = nl::NaloFShareVersion2;
    return notice;
}

int stopDelaySeconds(bool isBegin, bool isFinished)
{
    return isBegin && !isFinished ? 3 : 0;
}

// The limit itself still counts as alive: after a heartbeat at 1000, the connection holds at 1300
// and is lost at 1301.
bool heartbeatLost(std::int64_t lastHeartbeat, std::int64_t now)
{
    return lastHeartbeat != 0 && now - lastHeartbeat > kHeartbeatSilenceSeconds;
}

} // namespace httpfileserver2
