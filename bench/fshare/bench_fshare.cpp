// File-sharing servers' throughput beside lighttpd and cp.
//
// Two workloads, each sent to every target with curl (cp copies), each run
// ending with a sync of the file system:
//   - one 1 GiB file: to the version 1 server in 32 MiB parts, four at once
//     as a phone sends them; to the version 2 server as one streamed upload
//     over HTTPS; to lighttpd by PUT (curl -T) over HTTP and over HTTPS;
//     copied by cp;
//   - a project of 2,000 small files (1-200 KiB) in a few folders: one
//     request per file, four at once, connections kept alive; lighttpd
//     first gets the folders by MKCOL; cp -r.
// Every server is started afresh for each run (the share servers through
// naloscan_fsharedriver, lighttpd as a foreground process with WebDAV on a
// plain and a TLS loopback port, certificate made for the run), so that
// its idle memory is known. Per run: wall time from the first request to
// the end of the sync (rate in MB/s), the server's CPU seconds (utime +
// stime from /proc/<pid>/stat, before and after), its wake-ups per
// request (voluntary context switches of all its threads, ended ones
// included, from the sum over its threads at idle to its end), curl's or
// cp's CPU seconds (wait4), and the server's peak memory growth (VmHWM
// minus VmRSS at idle). The targets take turns within each repetition so
// that a change of machine load falls on all of them; the table shows
// medians and the rate's range, then the goals: each share server at
// least 80 % of lighttpd's rate for its protocol, and less than 64 MiB
// added memory. Every received file is compared with its source after
// each run.
//
//   bench_fshare [--quick] [--only file|project] [--server v1|v2] [--driver PATH]
//                [--lighttpd PATH] [--work DIR] [--runs N]
//
// --quick: 128 MiB and 200 files, 3 runs. --only: one of the two
// workloads. --server: one share server and lighttpd over its protocol
// (no cp). The driver is looked for beside this program unless given. The
// work folder (default: the temporary folder) must be on the disk to
// measure; everything made there is removed at the end, and flushed.
//
// On ext4 without a journal, making a file passes over the inodes freed in
// the last minute (six while their table block is not yet written), one
// look each; a server that flushes every file pays that most. A run that
// starts less than a minute after many files were deleted on the disk (the
// previous run's clean-up included) measures the deletion as well.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kParallel = 4;                      // transfers at once (curl -Z)
constexpr std::uint64_t kPartBytes = 32ull << 20; // version 1 part size
constexpr double kRateGoal = 0.80;                // of lighttpd's rate
constexpr double kMemoryGoalMiB = 64.0;           // added peak memory

struct Options
{
    bool quick = false;
    int runs = 5;
    std::string only;   // "file", "project" or empty for both
    std::string server; // "v1", "v2" or empty for all targets
    std::string driver;
    std::string lighttpd = "/usr/sbin/lighttpd";
    std::string workParent;
};

[[noreturn]] void fail(const std::string& message)
{
    throw std::runtime_error(message);
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        fail("cannot write " + path);
    }
}

// ---- child processes -------------------------------------------------------

struct Spawned
{
    pid_t pid = -1;
    int stdinFd = -1; // our end of the child's standard input, if asked for
};

// Starts argv[0] (looked up in PATH) with standard output and error to the
// given files, standard input from /dev/null or a pipe we keep, and extra
// environment entries.
Spawned spawn(const std::vector<std::string>& argv, const std::string& out, const std::string& err,
              bool stdinPipe = false, const std::vector<std::string>& env = {})
{
    int pipeFds[2] = {-1, -1};
    if (stdinPipe && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        fail("pipe: " + std::string(std::strerror(errno)));
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        fail("fork: " + std::string(std::strerror(errno)));
    }
    if (pid == 0) {
        const int in = stdinPipe ? pipeFds[0] : ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) {
            _exit(126);
        }
        for (const std::string& entry : env) {
            ::putenv(const_cast<char*>(entry.c_str()));
        }
        ::execvp(args[0], args.data());
        _exit(127);
    }
    Spawned child;
    child.pid = pid;
    if (stdinPipe) {
        ::close(pipeFds[0]);
        child.stdinFd = pipeFds[1];
    }
    return child;
}

double cpuSeconds(const rusage& usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Finished
{
    int status = -1; // exit status, or -1 when ended by a signal
    double cpu = 0.0;
};

Finished waitFor(pid_t pid)
{
    int status = 0;
    rusage usage{};
    pid_t got;
    while ((got = ::wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (got != pid) {
        fail("wait4: " + std::string(std::strerror(errno)));
    }
    Finished done;
    done.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    done.cpu = cpuSeconds(usage);
    return done;
}

// Waits at most `limit` for the child, then kills it; its exit status,
// and its resource use when asked for.
int waitOrKill(pid_t pid, std::chrono::milliseconds limit, rusage* usage = nullptr)
{
    const auto end = Clock::now() + limit;
    int status = 0;
    rusage ignored{};
    rusage* into = usage != nullptr ? usage : &ignored;
    while (Clock::now() < end) {
        const pid_t got = ::wait4(pid, &status, WNOHANG, into);
        if (got == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::wait4(pid, &status, 0, into);
    return -2;
}

// Runs a command to its end; its standard output is kept in `out`.
Finished run(const std::vector<std::string>& argv, const std::string& out, const std::string& err)
{
    ::unlink(out.c_str());
    return waitFor(spawn(argv, out, err).pid);
}

// ---- the server process as seen from /proc --------------------------------

double processCpuSeconds(pid_t pid)
{
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) {
        fail("no /proc stat of " + std::to_string(pid));
    }
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::vector<std::string> f;
    std::string word;
    while (fields >> word) {
        f.push_back(word);
    }
    // After the name: state is field 3, utime 14 and stime 15.
    if (f.size() < 13) {
        fail("short /proc stat");
    }
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return (std::stod(f[11]) + std::stod(f[12])) / ticks;
}

// Voluntary context switches summed over the process's threads: how often
// they went to sleep and were woken.
double processWakeUps(pid_t pid)
{
    double total = 0.0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::istringstream status(readText(task.path().string() + "/status"));
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                total += std::stod(line.substr(line.find(':') + 1));
            }
        }
    }
    return total;
}

// A "Vm..." line of /proc/<pid>/status in MiB.
double processMemoryMiB(pid_t pid, const std::string& key)
{
    std::istringstream status(readText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
        }
    }
    fail("no " + key + " for " + std::to_string(pid));
}

// ---- loopback ports -------------------------------------------------------

int freePort(int type)
{
    const int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        fail("no free loopback port");
    }
    ::close(s);
    return ntohs(address.sin_port);
}

bool portAccepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (s >= 0) {
        ::close(s);
    }
    return ok;
}

// ---- the data sent ----------------------------------------------------------

struct Payload
{
    std::string name;                  // "1 GiB file", "2000-file project"
    std::vector<std::string> files;    // relative to the source folder
    std::vector<std::uint64_t> sizes;
    std::vector<std::string> folders;  // made before the files (MKCOL), parents first
    std::vector<std::string> v1Parts;  // the big file's parts, in order (absolute)
    std::uint64_t bytes = 0;
};

struct Random
{
    std::uint64_t state;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

void fill(Random& random, std::vector<char>& buffer)
{
    auto* words = reinterpret_cast<std::uint64_t*>(buffer.data());
    for (std::size_t i = 0; i < buffer.size() / 8; ++i) {
        words[i] = random.next();
    }
}

void writeAll(int fd, const char* data, std::size_t length, const std::string& what)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail("cannot write " + what + ": " + std::strerror(errno));
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

Payload makeBigFile(const std::string& source, std::uint64_t bytes)
{
    Payload payload;
    payload.name = std::to_string(bytes >> 20) + " MiB file";
    payload.files = {"big.bin"};
    payload.sizes = {bytes};
    payload.bytes = bytes;
    fs::create_directories(source + "/parts");
    const std::string path = source + "/big.bin";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("cannot make " + path);
    }
    Random random{0x9E3779B97F4A7C15ull};
    std::vector<char> buffer(4u << 20);
    int part = -1;
    for (std::uint64_t done = 0; done < bytes; done += buffer.size()) {
        if (done % kPartBytes == 0) {
            if (part >= 0) {
                ::close(part);
            }
            char name[32];
            std::snprintf(name, sizeof name, "/parts/part-%03zu", payload.v1Parts.size() + 1);
            payload.v1Parts.push_back(source + name);
            part = ::open(payload.v1Parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (part < 0) {
                fail("cannot make " + payload.v1Parts.back());
            }
        }
        fill(random, buffer);
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bytes - done));
        writeAll(fd, buffer.data(), length, path);
        writeAll(part, buffer.data(), length, payload.v1Parts.back());
    }
    ::close(part);
    ::close(fd);
    return payload;
}

Payload makeProject(const std::string& source, int count)
{
    Payload payload;
    payload.name = std::to_string(count) + "-file project";
    payload.folders = {"project",       "project/scan",           "project/scan/frames", "project/scan/depth",
                       "project/model", "project/model/textures", "project/images",      "project/images/thumbs",
                       "project/notes"};
    for (const std::string& folder : payload.folders) {
        fs::create_directories(source + "/" + folder);
    }
    Random random{0xD1B54A32D192ED03ull};
    std::vector<char> buffer(200u << 10);
    for (int i = 0; i < count; ++i) {
        // Sizes 1-200 KiB, folders in turn (the top folder holds some too).
        const std::uint64_t size = 1024 + random.next() % (199u * 1024 + 1);
        char name[32];
        std::snprintf(name, sizeof name, "/f%04d.bin", i);
        const std::string relative = payload.folders[static_cast<std::size_t>(i) % payload.folders.size()] + name;
        fill(random, buffer);
        const std::string path = source + "/" + relative;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            fail("cannot make " + path);
        }
        writeAll(fd, buffer.data(), size, path);
        ::close(fd);
        payload.files.push_back(relative);
        payload.sizes.push_back(size);
        payload.bytes += size;
    }
    return payload;
}

// Byte by byte; the first difference, or empty.
std::string compareTrees(const std::string& source, const std::string& received, const Payload& payload)
{
    std::vector<char> a(4u << 20);
    std::vector<char> b(4u << 20);
    for (const std::string& file : payload.files) {
        std::ifstream x(source + "/" + file, std::ios::binary);
        std::ifstream y(received + "/" + file, std::ios::binary);
        if (!y) {
            return "missing " + file;
        }
        for (;;) {
            x.read(a.data(), static_cast<std::streamsize>(a.size()));
            y.read(b.data(), static_cast<std::streamsize>(b.size()));
            if (x.gcount() != y.gcount() || std::memcmp(a.data(), b.data(), static_cast<std::size_t>(x.gcount())) != 0) {
                return "differs: " + file;
            }
            if (x.gcount() == 0) {
                break;
            }
        }
    }
    return std::string();
}

// ---- curl -------------------------------------------------------------------

std::string confQuoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// One transfer of a curl configuration file (groups joined by "next").
struct Transfer
{
    std::string url;
    std::string method;     // empty: curl's choice (PUT with a file)
    std::string uploadFile; // empty: no body
    std::vector<std::string> headers;
};

struct Curl
{
    std::string work;    // folder for configuration and output files
    std::string caFile;  // for https
    double cpu = 0.0;    // summed over the calls of one run

    // Runs the transfers (kParallel at once when `parallel`); each must be
    // answered with one of `good` else the run fails.
    void send(const std::vector<Transfer>& transfers, bool parallel, const std::vector<int>& good,
              const std::string& what)
    {
        std::string config;
        for (std::size_t i = 0; i < transfers.size(); ++i) {
            const Transfer& t = transfers[i];
            if (i > 0) {
                config += "next\n";
            }
            config += "url = " + confQuoted(t.url) + "\n";
            config += "http1.1\noutput = \"/dev/null\"\nwrite-out = \"%{http_code}\\n\"\nsilent\nshow-error\n";
            config += "header = \"Expect:\"\n";
            if (!caFile.empty()) {
                config += "cacert = " + confQuoted(caFile) + "\n";
            }
            if (!t.method.empty()) {
                config += "request = " + confQuoted(t.method) + "\n";
            }
            if (!t.uploadFile.empty()) {
                config += "upload-file = " + confQuoted(t.uploadFile) + "\n";
            }
            for (const std::string& header : t.headers) {
                config += "header = " + confQuoted(header) + "\n";
            }
        }
        const std::string configFile = work + "/curl.conf";
        writeText(configFile, config);
        std::vector<std::string> argv = {"curl", "--config", configFile};
        if (parallel) {
            argv.insert(argv.end(), {"--parallel", "--parallel-max", std::to_string(kParallel)});
        }
        const Finished done = run(argv, work + "/curl.out", work + "/curl.err");
        cpu += done.cpu;
        std::istringstream codes(readText(work + "/curl.out"));
        std::size_t count = 0;
        std::string code;
        std::map<std::string, int> wrong;
        while (codes >> code) {
            ++count;
            if (std::find(good.begin(), good.end(), std::atoi(code.c_str())) == good.end()) {
                ++wrong[code];
            }
        }
        if (done.status != 0 || count != transfers.size() || !wrong.empty()) {
            std::string detail;
            for (const auto& w : wrong) {
                detail += " " + std::to_string(w.second) + " x " + w.first;
            }
            fail(what + ": curl exit " + std::to_string(done.status) + ", " + std::to_string(count) + " of "
                 + std::to_string(transfers.size()) + " answered, wrong:" + detail + "; "
                 + readText(work + "/curl.err").substr(0, 400));
        }
    }

    // A GET/POST whose response head is wanted.
    std::string head(const std::vector<std::string>& extra, const std::string& url)
    {
        std::vector<std::string> argv = {"curl", "-sS", "--http1.1", "-o", "/dev/null", "-D", "-"};
        if (!caFile.empty()) {
            argv.insert(argv.end(), {"--cacert", caFile});
        }
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(url);
        const Finished done = run(argv, work + "/curl.out", work + "/curl.err");
        cpu += done.cpu;
        if (done.status != 0) {
            fail(url + ": curl exit " + std::to_string(done.status) + ": " + readText(work + "/curl.err"));
        }
        return readText(work + "/curl.out");
    }
};

// The value of a header in a response head ("" if absent), names in any case.
std::string headerOf(const std::string& head, const std::string& name)
{
    std::istringstream lines(head);
    std::string line;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, colon);
        std::transform(key.begin(), key.end(), key.begin(), ::tolower);
        if (key == lower) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            value.erase(value.find_last_not_of(" \t\r") + 1);
            return value;
        }
    }
    return std::string();
}

int statusOf(const std::string& head)
{
    // The last status line (after a possible 100 Continue).
    int status = 0;
    std::istringstream lines(head);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("HTTP/", 0) == 0) {
            status = std::atoi(line.substr(line.find(' ') + 1).c_str());
        }
    }
    return status;
}

// A field of a flat JSON line: a string's text or a number's digits.
std::string jsonField(const std::string& line, const std::string& key)
{
    std::size_t at = line.find("\"" + key + "\"");
    if (at == std::string::npos) {
        return std::string();
    }
    at = line.find(':', at);
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos) {
        return std::string();
    }
    if (line[at] == '"') {
        const std::size_t end = line.find('"', at + 1);
        return line.substr(at + 1, end - at - 1);
    }
    const std::size_t end = line.find_first_of(",} \t", at);
    return line.substr(at, end - at);
}

// ---- targets ----------------------------------------------------------------

enum class Target { Version1, LighttpdHttp, Version2, LighttpdHttps, Copy };

const char* targetName(Target target)
{
    switch (target) {
    case Target::Version1: return "version 1 server (HTTP)";
    case Target::LighttpdHttp: return "lighttpd HTTP PUT";
    case Target::Version2: return "version 2 server (HTTPS)";
    case Target::LighttpdHttps: return "lighttpd HTTPS PUT";
    case Target::Copy: return "cp";
    }
    return "";
}

struct Sample
{
    double seconds = 0.0;
    double serverCpu = -1.0; // -1: no server
    double clientCpu = 0.0;
    double memoryMiB = -1.0; // peak growth; -1: no server
    double wakeUpsPerRequest = -1.0; // -1: no server
};

struct Bench
{
    Options options;
    std::string work;
    std::string source;
    std::string tlsCert;
    std::string tlsKey;
    int udpPort = 0;
    int v1Port = 0;
    int v2Port = 0;
    int httpPort = 0;
    int httpsPort = 0;
    std::vector<pid_t> running; // servers to end if a run fails
    int runCount = 0;           // names each run's folder

    void stopAll()
    {
        for (const pid_t pid : running) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        running.clear();
    }

    void makeCertificate()
    {
        tlsCert = work + "/tls/cert.pem";
        tlsKey = work + "/tls/key.pem";
        fs::create_directories(work + "/tls");
        // The same key type as the version 2 server's (P-256).
        const Finished done = run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                   "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                                   "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                                   "-keyout", tlsKey, "-out", tlsCert},
                                  work + "/tls/openssl.out", work + "/tls/openssl.err");
        if (done.status != 0) {
            fail("openssl: " + readText(work + "/tls/openssl.err"));
        }
    }

    // The share driver on `root`: its pid, and the started line's fields.
    struct Driver
    {
        Spawned process;
        std::string code;
        std::string certificate;
    };

    Driver startDriver(const std::string& root)
    {
        const std::string out = work + "/driver.out";
        ::unlink(out.c_str());
        Driver driver;
        driver.process = spawn({options.driver, "--discovery-port", std::to_string(udpPort), "--v1-port",
                                std::to_string(v1Port), "--v2-port", std::to_string(v2Port), root},
                               out, work + "/driver.err", true,
                               {"XDG_CONFIG_HOME=" + work + "/config", "TMPDIR=" + work + "/staging"});
        running.push_back(driver.process.pid);
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            const std::string text = readText(out);
            if (text.find("\"error\"") != std::string::npos) {
                fail("driver: " + text);
            }
            const std::size_t at = text.find("\"started\"");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                const std::string line = text.substr(text.rfind('\n', at) + 1);
                driver.code = jsonField(line, "code");
                driver.certificate = jsonField(line, "certificate");
                if (jsonField(line, "v2Port") != std::to_string(v2Port) || driver.code.empty()) {
                    fail("driver started on other ports: " + line);
                }
                return driver;
            }
            if (::waitpid(driver.process.pid, nullptr, WNOHANG) == driver.process.pid) {
                running.pop_back();
                fail("driver ended: " + readText(work + "/driver.err").substr(0, 400));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        fail("driver did not start");
    }

    rusage stopDriver(const Driver& driver)
    {
        const char quit[] = "quit\n";
        if (::write(driver.process.stdinFd, quit, sizeof quit - 1) < 0) {
            // Closed already: the end of input closes it as well.
        }
        ::close(driver.process.stdinFd);
        rusage usage{};
        const int status = waitOrKill(driver.process.pid, std::chrono::seconds(30), &usage);
        running.erase(std::remove(running.begin(), running.end(), driver.process.pid), running.end());
        if (status != 0) {
            fail("driver exit status " + std::to_string(status));
        }
        return usage;
    }

    pid_t startLighttpd(const std::string& root)
    {
        const std::string folder = work + "/lighttpd";
        fs::create_directories(folder + "/upload");
        const std::string config = folder + "/lighttpd.conf";
        writeText(config,
                  "server.document-root = " + confQuoted(root) + "\n"
                  "server.bind = \"127.0.0.1\"\n"
                  "server.port = " + std::to_string(httpPort) + "\n"
                  "server.modules = ( \"mod_webdav\", \"mod_openssl\" )\n"
                  "server.upload-dirs = ( " + confQuoted(folder + "/upload") + " )\n"
                  "server.errorlog = " + confQuoted(folder + "/error.log") + "\n"
                  "webdav.activate = \"enable\"\n"
                  "webdav.is-readonly = \"disable\"\n"
                  "$SERVER[\"socket\"] == \"127.0.0.1:" + std::to_string(httpsPort) + "\" {\n"
                  "  ssl.engine = \"enable\"\n"
                  "  ssl.pemfile = " + confQuoted(tlsCert) + "\n"
                  "  ssl.privkey = " + confQuoted(tlsKey) + "\n"
                  "}\n");
        const Spawned server = spawn({options.lighttpd, "-D", "-f", config}, folder + "/stdout", folder + "/stderr");
        running.push_back(server.pid);
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (!(portAccepts(httpPort) && portAccepts(httpsPort))) {
            if (Clock::now() > end || ::waitpid(server.pid, nullptr, WNOHANG) == server.pid) {
                fail("lighttpd did not start: " + readText(folder + "/stderr") + readText(folder + "/error.log"));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return server.pid;
    }

    rusage stopLighttpd(pid_t pid)
    {
        ::kill(pid, SIGTERM);
        rusage usage{};
        waitOrKill(pid, std::chrono::seconds(10), &usage);
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
        return usage;
    }

    static void syncFolder(const std::string& folder)
    {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::syncfs(fd) != 0) {
            fail("cannot sync " + folder);
        }
        ::close(fd);
    }

    // ---- the transfers of one run -----------------------------------------

    void sendVersion1(Curl& curl, const Payload& payload, const std::string& code)
    {
        const std::string base = "http://127.0.0.1:" + std::to_string(v1Port);
        if (statusOf(curl.head({}, base + "/connect?verifycode=" + code)) != 200) {
            fail("version 1 connect refused");
        }
        // No heartbeat: the watchdog arms only with the first one, and a
        // slow run must not count as a lost connection.
        std::vector<Transfer> transfers;
        const bool parts = !payload.v1Parts.empty();
        const std::size_t count = parts ? payload.v1Parts.size() : payload.files.size();
        std::uint64_t sent = 0;
        for (std::size_t i = 0; i < count; ++i) {
            Transfer t;
            t.url = base + "/file";
            t.method = "POST";
            t.uploadFile = parts ? payload.v1Parts[i] : source + "/" + payload.files[i];
            sent += parts ? fs::file_size(payload.v1Parts[i]) : payload.sizes[i];
            t.headers = {"Content-Type: application/octet-stream",
                         "verifycode: " + code,
                         "path: " + payload.files[parts ? 0 : i],
                         "partnum: " + std::to_string(parts ? count : 1),
                         "partindex: " + std::to_string(parts ? i + 1 : 1),
                         "datatype: file",
                         "transsize: " + std::to_string(sent),
                         "filenum: " + std::to_string(parts ? 1 : i + 1),
                         "totalsize: " + std::to_string(payload.bytes)};
            transfers.push_back(std::move(t));
        }
        curl.send(transfers, true, {200}, "version 1 upload");
        // The close answers once every complete file is saved.
        if (statusOf(curl.head({}, base + "/close?verifycode=" + code + "&closetype=done")) != 200) {
            fail("version 1 close refused");
        }
    }

    void sendVersion2(Curl& curl, const Payload& payload, const std::string& code)
    {
        const std::string base = "https://127.0.0.1:" + std::to_string(v2Port);
        const std::string token = headerOf(curl.head({"-u", code + ":" + code}, base + "/1/login"), "X-Token");
        if (token.empty()) {
            fail("version 2 login refused");
        }
        const std::string total = std::to_string(payload.bytes);
        auto progress = [&](const std::string& current, const char* finish) {
            const std::string head = curl.head({"-X", "POST", "-H", "X-Token: " + token, "-H", "path: " + payload.files[0]},
                                               base + "/1/uploadprogress?current=" + current + "&total=" + total
                                                   + "&finish=" + finish + "&error=0");
            if (statusOf(head) != 200) {
                fail("version 2 progress refused");
            }
        };
        progress("0", "1");
        std::vector<Transfer> transfers;
        for (std::size_t i = 0; i < payload.files.size(); ++i) {
            Transfer t;
            t.url = base + "/1/upload";
            t.method = "POST";
            t.uploadFile = source + "/" + payload.files[i];
            t.headers = {"X-Token: " + token, "Content-Type: application/octet-stream",
                         "X-File-Length: " + std::to_string(payload.sizes[i]), "offset: 0", "reupload: 0",
                         "file: " + payload.files[i]};
            transfers.push_back(std::move(t));
        }
        curl.send(transfers, true, {200}, "version 2 upload");
        progress(total, "2");
    }

    void sendLighttpd(Curl& curl, const Payload& payload, bool tls)
    {
        const std::string base = (tls ? "https://127.0.0.1:" + std::to_string(httpsPort)
                                      : "http://127.0.0.1:" + std::to_string(httpPort));
        if (!payload.folders.empty()) {
            std::vector<Transfer> folders;
            for (const std::string& folder : payload.folders) {
                folders.push_back({base + "/" + folder + "/", "MKCOL", std::string(), {}});
            }
            curl.send(folders, false, {201}, "lighttpd MKCOL");
        }
        std::vector<Transfer> transfers;
        for (const std::string& file : payload.files) {
            transfers.push_back({base + "/" + file, std::string(), source + "/" + file, {}});
        }
        curl.send(transfers, true, {201, 204}, "lighttpd PUT");
    }

    Sample runOnce(Target target, const Payload& payload)
    {
        // Each run receives into a folder of its own; a received project
        // stays until the end (deleting it would slow the next run's files:
        // see the notes at the top).
        const std::string dest = work + "/received-" + std::to_string(++runCount);
        fs::remove_all(work + "/lighttpd/upload");
        fs::create_directories(dest);
        fs::create_directories(work + "/staging");
        syncFolder(work);

        Curl curl;
        curl.work = work;
        Sample sample;
        Driver driver;
        pid_t server = -1;
        std::string received = dest;
        if (target == Target::Version1 || target == Target::Version2) {
            driver = startDriver(dest);
            server = driver.process.pid;
            if (target == Target::Version2) {
                curl.caFile = driver.certificate;
                received = dest + "/download";
            }
        } else if (target == Target::LighttpdHttp || target == Target::LighttpdHttps) {
            server = startLighttpd(dest);
            if (target == Target::LighttpdHttps) {
                curl.caFile = tlsCert;
            }
        }
        double idleMiB = 0.0;
        double cpu0 = 0.0;
        double wakeUps0 = 0.0;
        if (server > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            idleMiB = processMemoryMiB(server, "VmRSS");
            cpu0 = processCpuSeconds(server);
            wakeUps0 = processWakeUps(server);
        }

        const auto start = Clock::now();
        switch (target) {
        case Target::Version1: sendVersion1(curl, payload, driver.code); break;
        case Target::Version2: sendVersion2(curl, payload, driver.code); break;
        case Target::LighttpdHttp: sendLighttpd(curl, payload, false); break;
        case Target::LighttpdHttps: sendLighttpd(curl, payload, true); break;
        case Target::Copy: {
            const bool tree = !payload.folders.empty();
            const std::string from = source + "/" + (tree ? payload.folders[0] : payload.files[0]);
            const Finished done = run({"cp", tree ? "-r" : "--", from, dest + "/"}, work + "/cp.out", work + "/cp.err");
            if (done.status != 0) {
                fail("cp: " + readText(work + "/cp.err"));
            }
            curl.cpu += done.cpu;
            break;
        }
        }
        syncFolder(dest);
        sample.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        sample.clientCpu = curl.cpu;

        if (server > 0) {
            sample.serverCpu = processCpuSeconds(server) - cpu0;
            sample.memoryMiB = processMemoryMiB(server, "VmHWM") - idleMiB;
            // Its threads' wake-ups end with it (a server the driver stops
            // at the end of a transfer has none left to read before).
            const rusage usage = target == Target::Version1 || target == Target::Version2 ? stopDriver(driver)
                                                                                          : stopLighttpd(server);
            const std::size_t requests = payload.v1Parts.empty() || target != Target::Version1
                ? payload.files.size() : payload.v1Parts.size();
            sample.wakeUpsPerRequest
                = (static_cast<double>(usage.ru_nvcsw) - wakeUps0) / static_cast<double>(requests);
        }
        const std::string difference = compareTrees(source, received, payload);
        if (!difference.empty()) {
            fail(std::string(targetName(target)) + ": " + difference);
        }
        if (payload.folders.empty()) {
            fs::remove_all(dest); // one file: nothing to pass over, and its space back
        }
        return sample;
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::string loadAverage()
{
    std::istringstream text(readText("/proc/loadavg"));
    std::string a;
    std::string b;
    std::string c;
    text >> a >> b >> c;
    return a + " " + b + " " + c + " on " + std::to_string(std::thread::hardware_concurrency()) + " cores";
}

void report(const Payload& payload, const std::map<Target, std::vector<Sample>>& samples, int runs, int& misses)
{
    const double mb = static_cast<double>(payload.bytes) / 1e6;
    std::map<Target, double> rate;
    std::map<Target, double> memory;
    std::printf("\n%s (%.1f MB), median of %d\n", payload.name.c_str(), mb, runs);
    std::printf("  %-26s %9s %17s %10s %10s %13s %9s\n", "target", "MB/s", "(range)", "server CPU", "client CPU",
                "server +MiB", "wake/req");
    for (const auto& entry : samples) {
        std::vector<double> rates;
        std::vector<double> serverCpu;
        std::vector<double> clientCpu;
        std::vector<double> memoryGrowth;
        std::vector<double> wakeUps;
        for (const Sample& s : entry.second) {
            wakeUps.push_back(s.wakeUpsPerRequest);
            rates.push_back(mb / s.seconds);
            serverCpu.push_back(s.serverCpu);
            clientCpu.push_back(s.clientCpu);
            memoryGrowth.push_back(s.memoryMiB);
        }
        rate[entry.first] = median(rates);
        memory[entry.first] = median(memoryGrowth);
        const bool hasServer = entry.second.front().serverCpu >= 0.0;
        char range[40];
        std::snprintf(range, sizeof range, "(%.0f-%.0f)", *std::min_element(rates.begin(), rates.end()),
                      *std::max_element(rates.begin(), rates.end()));
        char server[16] = "-";
        char growth[16] = "-";
        char wake[16] = "-";
        if (hasServer) {
            std::snprintf(server, sizeof server, "%.2f s", median(serverCpu));
            std::snprintf(growth, sizeof growth, "%.1f", memory[entry.first]);
            std::snprintf(wake, sizeof wake, "%.1f", median(wakeUps));
        }
        std::printf("  %-26s %9.1f %17s %10s %8.2f s %13s %9s\n", targetName(entry.first), rate[entry.first], range,
                    server, median(clientCpu), growth, wake);
    }
    auto goal = [&](Target server, Target reference) {
        const double share = rate[server] / rate[reference];
        const bool rateOk = share >= kRateGoal;
        const bool memoryOk = memory[server] < kMemoryGoalMiB;
        misses += (rateOk ? 0 : 1) + (memoryOk ? 0 : 1);
        char text[96];
        std::snprintf(text, sizeof text, "rate %.1f %% of %s's (>= %.0f %%)", share * 100.0, targetName(reference),
                      kRateGoal * 100.0);
        std::printf("  goal %-26s %-48s %s\n", targetName(server), text, rateOk ? "PASS" : "MISS");
        std::snprintf(text, sizeof text, "memory +%.1f MiB (< %.0f MiB)", memory[server], kMemoryGoalMiB);
        std::printf("  goal %-26s %-48s %s\n", targetName(server), text, memoryOk ? "PASS" : "MISS");
    };
    for (const auto& [server, reference] : {std::pair(Target::Version1, Target::LighttpdHttp),
                                            std::pair(Target::Version2, Target::LighttpdHttps)}) {
        if (samples.count(server) != 0 && samples.count(reference) != 0) {
            goal(server, reference);
        }
    }
}

int usage()
{
    std::cerr << "usage: bench_fshare [--quick] [--only file|project] [--server v1|v2] [--driver PATH]"
                 " [--lighttpd PATH] [--work DIR] [--runs N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--quick") {
            options.quick = true;
            options.runs = 3;
        } else if (a == "--only" && hasValue
                   && (std::string(argv[i + 1]) == "file" || std::string(argv[i + 1]) == "project")) {
            options.only = argv[++i];
        } else if (a == "--server" && hasValue
                   && (std::string(argv[i + 1]) == "v1" || std::string(argv[i + 1]) == "v2")) {
            options.server = argv[++i];
        } else if (a == "--driver" && hasValue) {
            options.driver = argv[++i];
        } else if (a == "--lighttpd" && hasValue) {
            options.lighttpd = argv[++i];
        } else if (a == "--work" && hasValue) {
            options.workParent = argv[++i];
        } else if (a == "--runs" && hasValue) {
            options.runs = std::atoi(argv[++i]);
            if (options.runs < 1) {
                return usage();
            }
        } else {
            return usage();
        }
    }
    if (options.driver.empty()) {
        std::error_code ec;
        options.driver = (fs::read_symlink("/proc/self/exe", ec).parent_path() / "naloscan_fsharedriver").string();
    }
    if (::access(options.driver.c_str(), X_OK) != 0) {
        std::cerr << "bench_fshare: no driver at " << options.driver << " (give --driver PATH)\n";
        return 2;
    }
    if (::access(options.lighttpd.c_str(), X_OK) != 0) {
        std::cerr << "bench_fshare: no lighttpd at " << options.lighttpd
                  << " (scripts/install-deps.sh --bench, or give --lighttpd PATH)\n";
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);

    Bench bench;
    bench.options = options;
    std::string parent = options.workParent.empty() ? fs::temp_directory_path().string() : options.workParent;
    std::string pattern = parent + "/bench-fshare-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::cerr << "bench_fshare: cannot make a folder in " << parent << "\n";
        return 1;
    }
    bench.work = pattern;
    bench.source = bench.work + "/source";
    int misses = 0;
    int status = 0;
    try {
        bench.udpPort = freePort(SOCK_DGRAM);
        bench.v1Port = freePort(SOCK_STREAM);
        bench.v2Port = freePort(SOCK_STREAM);
        bench.httpPort = freePort(SOCK_STREAM);
        bench.httpsPort = freePort(SOCK_STREAM);
        bench.makeCertificate();
        fs::create_directories(bench.work + "/config");

        std::printf("bench_fshare: work folder %s, load average %s\n", bench.work.c_str(), loadAverage().c_str());
        std::fflush(stdout);
        const std::uint64_t bigBytes = options.quick ? (128ull << 20) : (1ull << 30);
        const int projectFiles = options.quick ? 200 : 2000;
        std::vector<Payload> payloads;
        if (options.only != "project") {
            payloads.push_back(makeBigFile(bench.source, bigBytes));
        }
        if (options.only != "file") {
            payloads.push_back(makeProject(bench.source, projectFiles));
        }
        std::vector<Target> targets = {Target::Version1, Target::LighttpdHttp, Target::Version2,
                                       Target::LighttpdHttps, Target::Copy};
        if (options.server == "v1") {
            targets = {Target::Version1, Target::LighttpdHttp};
        } else if (options.server == "v2") {
            targets = {Target::Version2, Target::LighttpdHttps};
        }
        for (const Payload& payload : payloads) {
            std::map<Target, std::vector<Sample>> samples;
            for (int r = 0; r < options.runs; ++r) {
                for (const Target target : targets) {
                    samples[target].push_back(bench.runOnce(target, payload));
                    std::fprintf(stderr, "  %s, run %d, %s: %.2f s\n", payload.name.c_str(), r + 1,
                                 targetName(target), samples[target].back().seconds);
                }
            }
            report(payload, samples, options.runs, misses);
            std::fflush(stdout);
        }
        std::printf("\nload average at the end %s; %d goal(s) missed\n", loadAverage().c_str(), misses);
    } catch (const std::exception& error) {
        std::cerr << "bench_fshare: " << error.what() << "\n";
        status = 1;
    }
    bench.stopAll();
    std::error_code ec;
    fs::remove_all(bench.work, ec);
    // The freed inodes' table blocks written: the next run's files pass
    // over them for one minute, not six.
    const int disk = ::open(fs::path(bench.work).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (disk >= 0) {
        ::syncfs(disk);
        ::close(disk);
    }
    return status;
}
