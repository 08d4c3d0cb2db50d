// Test driver of the share module: drives the share facade the way the
// pairing dialog does, on a projects folder given on the command line, so
// that the servers can be exercised from outside (curl, socat) without the
// program. Not part of the program.
//
//   naloscan_fsharedriver [--discovery-port N] [--v1-port N] [--v2-port N] PROJECTS_FOLDER
//
// Standard output carries one JSON object per line:
//   {"event":"started","code":..,"discoveryPort":..,"v1Port":..,"v2Port":..,"certificate":..,"addresses":[..]}
//   {"event":"notice","version":..,"type":..,"path":..,"fileNum":..,"curSize":..,"totalSize":..,
//    "donePercent":..,"followed":true|false}
//   {"event":"serversStopped","version":..}  (after an end, cancel or lost connection)
//   {"event":"code","code":..,"v2Port":..}   (after "code" on standard input)
//   {"event":"again","v2Port":..}             (after "again" on standard input)
//   {"event":"error","message":..}            (the opening failed; exit status 1)
//   {"event":"closed"}                        (last line; exit status 0)
// Standard input takes the dialog's buttons, one per line: "code" (a new
// verify code), "again" (transfer again), "quit". End of input, SIGTERM,
// SIGINT and SIGHUP close the dialog.

#include "FileTransServer.h"
#include "HttpFileServer2.h"
#include "NaloDiscoverServer.h"
#include "NaloFShareVersion.h"
#include "NaloSharePorts.h"
#include "NaloTransNotice.h"
#include "NaloTransNoticeType.h"
#include "jsonxx.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the pairing dialog keeps about the transfer it follows. The notice
// callback runs on the servers' threads under `mutex`; the main thread (the
// dialog's GUI thread here) takes the queued notices.
struct DriverDialog
{
    std::mutex mutex;
    bool open = true;     // false once closing: notices are logged, nothing more
    int followedVersion = 0;  // 0: none yet; the first handled notice fixes it
    bool transferEnded = false;
    struct Entry
    {
        nl::NaloTransNotice notice;
        bool followed = false;
    };
    std::deque<Entry> queue;
    int wakeFd = -1;
};

DriverDialog dialog;

// The JSON lines' descriptor: the original standard output. Standard
// output itself goes to standard error, where the log lines go.
int jsonOut = STDOUT_FILENO;

void printLine(const jsonxx::json_variant& line)
{
    const std::string text = line.to_text() + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(jsonOut, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return;
        }
        done += static_cast<std::size_t>(wrote);
    }
}

void printError(const std::string& message)
{
    jsonxx::json_variant line(jsonxx::json_kind::object);
    line["event"] = "error";
    line["message"] = message;
    printLine(line);
}

// The dialog's notice callback: on a server's thread, returns at once.
void driverNoticeCallback(const nl::NaloTransNotice& notice, void* /*context*/)
{
    std::lock_guard<std::mutex> lock(dialog.mutex);
    bool followed = false;
    if (dialog.open && (dialog.followedVersion == 0 || dialog.followedVersion == notice.version)) {
        followed = true;
        dialog.followedVersion = notice.version;
        if (notice.type == nl::NaloTransBegin && !dialog.transferEnded) {
            // A transfer begins on one version: the other one stops. The
            // facade queues the stop, as this runs on a server's thread.
            FileTransServer::stopServer(notice.version == nl::NaloFShareVersion1 ? nl::NaloFShareVersion2
                                                                                  : nl::NaloFShareVersion1);
        }
    }
    dialog.queue.push_back({notice, followed});
    const std::uint64_t one = 1;
    if (::write(dialog.wakeFd, &one, sizeof one) < 0) {
        // The counter is full: the main thread is awake anyway.
    }
}

// An unsigned count as a JSON integer (a floating value past 2^31 - 1).
jsonxx::json_variant jsonNumber(std::uint32_t value)
{
    if (value <= 0x7FFFFFFFu) {
        return jsonxx::json_variant(static_cast<int>(value));
    }
    return jsonxx::json_variant(static_cast<double>(value));
}

void printNotice(const DriverDialog::Entry& entry)
{
    jsonxx::json_variant line(jsonxx::json_kind::object);
    line["event"] = "notice";
    line["version"] = entry.notice.version;
    line["type"] = entry.notice.type;
    line["path"] = entry.notice.path;
    line["fileNum"] = jsonNumber(entry.notice.fileNum);
    line["curSize"] = jsonNumber(entry.notice.curSize);
    line["totalSize"] = jsonNumber(entry.notice.totalSize);
    line["donePercent"] = entry.notice.donePercent;
    line["followed"] = entry.followed;
    printLine(line);
}

// Takes the queued notices on the main thread; an end, cancel or lost
// connection of the followed transfer stops its server and discovery.
void takeNotices()
{
    std::deque<DriverDialog::Entry> entries;
    {
        std::lock_guard<std::mutex> lock(dialog.mutex);
        entries.swap(dialog.queue);
    }
    for (const DriverDialog::Entry& entry : entries) {
        printNotice(entry);
        if (!entry.followed || entry.notice.type < nl::NaloTransFinished) {
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(dialog.mutex);
            if (dialog.transferEnded) {
                continue;
            }
            dialog.transferEnded = true;
        }
        FileTransServer::stopServer(entry.notice.version);
        NaloDiscoverServer::stop();
        jsonxx::json_variant line(jsonxx::json_kind::object);
        line["event"] = "serversStopped";
        line["version"] = entry.notice.version;
        printLine(line);
    }
}

bool readPort(const char* text, int& port)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 65535) {
        return false;
    }
    port = static_cast<int>(value);
    return true;
}

int usage()
{
    std::cerr << "usage: naloscan_fsharedriver [--discovery-port N] [--v1-port N] [--v2-port N] PROJECTS_FOLDER\n";
    return 2;
}

// The dialog's opening: stop what runs, make a code, start both servers,
// then discovery with the version 2 port. Empty on success, else why not.
std::string openDialog(const std::string& projects, std::string& code)
{
    FileTransServer::stop();
    NaloDiscoverServer::stop();
    code = FileTransServer::createVerifyCode();
    if (code.empty()) {
        return "no verify code";
    }
    const std::string download = projects + "/download";
    const int result1 = FileTransServer::start(nl::NaloFShareVersion1, projects, code, &driverNoticeCallback, &dialog);
    const int result2 = FileTransServer::start(nl::NaloFShareVersion2, download, code, &driverNoticeCallback, &dialog);
    if (result1 != 0 || result2 != 0) {
        FileTransServer::stop();
        return "file servers did not start: version 1 " + std::to_string(result1) + ", version 2 "
            + std::to_string(result2);
    }
    const int port2 = FileTransServer::getPort(nl::NaloFShareVersion2);
    if (port2 == 0) {
        FileTransServer::stop();
        return "version 2 server has no port";
    }
    if (NaloDiscoverServer::start(port2, code) != 0) {
        FileTransServer::stop();
        return "discovery did not start";
    }
    return std::string();
}

void closeDialog()
{
    {
        std::lock_guard<std::mutex> lock(dialog.mutex);
        dialog.open = false;
    }
    FileTransServer::stop();
    NaloDiscoverServer::stop();
    // No notice comes after the stops; print what came before.
    takeNotices();
}

} // namespace

int main(int argc, char** argv)
{
    nl::NaloSharePorts ports = nl::NaloSharePorts::current();
    std::string projects;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        int* target = nullptr;
        if (argument == "--discovery-port") {
            target = &ports.discoveryUdp;
        } else if (argument == "--v1-port") {
            target = &ports.version1Tcp;
        } else if (argument == "--v2-port") {
            target = &ports.version2Tcp;
        } else if (argument.rfind("--", 0) == 0 || !projects.empty()) {
            return usage();
        } else {
            projects = argument;
            continue;
        }
        if (i + 1 >= argc || !readPort(argv[++i], *target)) {
            return usage();
        }
    }
    if (projects.empty()) {
        return usage();
    }
    nl::NaloSharePorts::overrideWith(ports);

    // Log lines (and anything else printed) go to standard error; standard
    // output carries the JSON lines only.
    std::cout.flush();
    jsonOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (jsonOut < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::cerr << "naloscan_fsharedriver: cannot set up standard output\n";
        return 1;
    }

    // Closing signals arrive through a descriptor; a file-size limit makes
    // writes fail (and the server report it) instead of ending the process.
    sigset_t closing;
    sigemptyset(&closing);
    sigaddset(&closing, SIGTERM);
    sigaddset(&closing, SIGINT);
    sigaddset(&closing, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &closing, nullptr);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    const int signalFd = signalfd(-1, &closing, SFD_CLOEXEC);
    dialog.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signalFd < 0 || dialog.wakeFd < 0) {
        printError("no signal or wake-up descriptor");
        return 1;
    }

    // The version 2 server's folder is the projects folder's "download".
    ::mkdir((projects + "/download").c_str(), 0755);

    std::string code;
    const std::string failure = openDialog(projects, code);
    if (!failure.empty()) {
        NaloDiscoverServer::stop();
        printError(failure);
        closeDialog();
        return 1;
    }
    std::vector<std::string> addresses;
    NaloDiscoverServer::getNetList(addresses);
    {
        jsonxx::json_variant line(jsonxx::json_kind::object);
        line["event"] = "started";
        line["code"] = code;
        line["discoveryPort"] = nl::NaloSharePorts::current().discoveryUdp;
        line["v1Port"] = FileTransServer::getPort(nl::NaloFShareVersion1);
        line["v2Port"] = FileTransServer::getPort(nl::NaloFShareVersion2);
        line["certificate"] = HttpFileServer2::certificatePath();
        line["addresses"] = addresses;
        printLine(line);
    }

    std::string input;
    bool running = true;
    while (running) {
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {signalFd, POLLIN, 0}, {dialog.wakeFd, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[2].revents & POLLIN) {
            std::uint64_t count = 0;
            if (::read(dialog.wakeFd, &count, sizeof count) < 0) {
                // Nothing to read: a notice was taken already.
            }
            takeNotices();
        }
        if (fds[1].revents & POLLIN) {
            running = false;
            continue;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                running = false;
                continue;
            }
            input.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            while (running && (end = input.find('\n')) != std::string::npos) {
                const std::string command = input.substr(0, end);
                input.erase(0, end + 1);
                if (command == "quit") {
                    running = false;
                } else if (command == "code") {
                    // A new code: discovery first, then both servers.
                    code = FileTransServer::createVerifyCode();
                    NaloDiscoverServer::setVerifyCode(code);
                    FileTransServer::setVerifyCode(code);
                    jsonxx::json_variant line(jsonxx::json_kind::object);
                    line["event"] = "code";
                    line["code"] = code;
                    line["v2Port"] = FileTransServer::getPort(nl::NaloFShareVersion2);
                    printLine(line);
                } else if (command == "again") {
                    // Transfer again: both starts, then the code.
                    const int result1 = FileTransServer::start(nl::NaloFShareVersion1, projects, code,
                                                               &driverNoticeCallback, &dialog);
                    const int result2 = FileTransServer::start(nl::NaloFShareVersion2, projects + "/download", code,
                                                               &driverNoticeCallback, &dialog);
                    takeNotices();
                    {
                        std::lock_guard<std::mutex> lock(dialog.mutex);
                        dialog.followedVersion = 0;
                        dialog.transferEnded = false;
                    }
                    FileTransServer::setVerifyCode(code);
                    jsonxx::json_variant line(jsonxx::json_kind::object);
                    line["event"] = "again";
                    line["result1"] = result1;
                    line["result2"] = result2;
                    line["v2Port"] = FileTransServer::getPort(nl::NaloFShareVersion2);
                    printLine(line);
                } else if (!command.empty()) {
                    printError("unknown command: " + command);
                }
            }
        }
    }
    closeDialog();
    jsonxx::json_variant line(jsonxx::json_kind::object);
    line["event"] = "closed";
    printLine(line);
    ::close(signalFd);
    ::close(dialog.wakeFd);
    return 0;
}
