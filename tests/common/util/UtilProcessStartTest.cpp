#include "UtilProcessStart.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Set in the environment of the probe: the test then plays the program
// that starts.
const char* const kProbe = "NALOSCAN_TEST_PROCESS_START_PROBE";
const char* const kMarker = "NALOSCAN_PASSIVE_RESTART";
const char* const kFilter = "--gtest_filter=ProcessStart.OpenMpRuntimeOfTheStartedProgramSleeps";

const char* orUnset(const char* value)
{
    return value ? value : "(unset)";
}

// The program as it starts: the OpenMP runtime is loaded before the start-up
// helper runs (here by dlopen, in a program by its link) and reads its
// environment then; OMP_DISPLAY_ENV=VERBOSE makes it print what it read,
// GOMP_SPINCOUNT being how long a waiting thread spins (0: it sleeps).
void runProbe()
{
    void* runtime = dlopen("libgomp.so.1", RTLD_NOW | RTLD_GLOBAL);
    std::fprintf(stderr, "probe pid %d runtime %d start %s\n", int(getpid()), runtime != nullptr,
                 orUnset(std::getenv("OMP_WAIT_POLICY")));
    std::fflush(nullptr);
    char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(kFilter), nullptr};
    util::restartWithPassiveOpenMpWait(2, argv);
    std::fprintf(stderr, "probe pid %d end %s marker %s\n", int(getpid()), orUnset(std::getenv("OMP_WAIT_POLICY")),
                 orUnset(std::getenv(kMarker)));
    std::fflush(nullptr);
}

struct ProbeRun
{
    int status = -1;
    std::string output;
};

// Starts this test program as the probe with the environment of the test,
// less every variable that steers the wait, plus extra.
ProbeRun startProbe(const std::map<std::string, std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "OMP_WAIT_POLICY" && name != "GOMP_SPINCOUNT" && name != kMarker && name != kProbe &&
            name != "OMP_DISPLAY_ENV") {
            env.push_back(entry);
        }
    }
    env.push_back(std::string(kProbe) + "=1");
    env.push_back("OMP_DISPLAY_ENV=VERBOSE");
    for (const auto& [name, value] : extra) {
        env.push_back(name + '=' + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(kFilter), nullptr};

    ProbeRun run;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.output = std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        run.output = std::strerror(spawned);
        return run;
    }
    // A restart that never ends must not hang the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        pollfd p{pipeFds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) <= 0) {
            kill(pid, SIGKILL);
            run.output += "\n(probe killed after its deadline)";
            break;
        }
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        run.output.append(buffer, std::size_t(n));
    }
    close(pipeFds[0]);
    waitpid(pid, &run.status, 0);
    return run;
}

// What the probe's lines say, in their order: "runtime spins" or
// "runtime sleeps" for each load of the OpenMP runtime, "start <policy>"
// for each start of the program, "end <policy> marker <marker>" when the
// program carried on past the helper. Each program image prints its pid:
// all must be the same (a restart replaces the image, it is no new process).
std::vector<std::string> trace(const std::string& output, bool& onePid)
{
    std::vector<std::string> events;
    std::istringstream lines(output);
    std::string line;
    std::string firstPid;
    onePid = true;
    while (std::getline(lines, line)) {
        const std::size_t spin = line.find("GOMP_SPINCOUNT = '");
        if (spin != std::string::npos) {
            const std::string count = line.substr(spin + 18, line.find('\'', spin + 18) - spin - 18);
            events.push_back(count == "0" ? "runtime sleeps" : "runtime spins");
            continue;
        }
        if (line.rfind("probe pid ", 0) != 0) {
            continue;
        }
        std::istringstream words(line.substr(10));
        std::string pid;
        words >> pid;
        if (firstPid.empty()) {
            firstPid = pid;
        }
        onePid = onePid && pid == firstPid;
        std::string word;
        words >> word;
        if (word == "runtime") {
            std::string loaded;
            words >> loaded >> word;
            if (loaded != "1") {
                events.push_back("runtime not loaded");
            }
        }
        std::string rest;
        std::getline(words, rest);
        events.push_back(word + rest);
    }
    return events;
}

} // namespace

TEST(ProcessStart, OpenMpRuntimeOfTheStartedProgramSleeps)
{
    if (std::getenv(kProbe)) {
        runProbe();
        return;
    }
    struct Case
    {
        const char* what;
        std::map<std::string, std::string> env;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"policy unset: one restart, the new runtime sleeps",
         {},
         {"runtime spins", "start (unset)", "runtime sleeps", "start PASSIVE", "end PASSIVE marker (unset)"}},
        {"policy empty: as unset",
         {{"OMP_WAIT_POLICY", ""}},
         {"runtime spins", "start ", "runtime sleeps", "start PASSIVE", "end PASSIVE marker (unset)"}},
        {"the user's ACTIVE is kept",
         {{"OMP_WAIT_POLICY", "ACTIVE"}},
         {"runtime spins", "start ACTIVE", "end ACTIVE marker (unset)"}},
        {"the user's passive is kept",
         {{"OMP_WAIT_POLICY", "passive"}},
         {"runtime sleeps", "start passive", "end passive marker (unset)"}},
        {"marker of a restart already done: no second restart",
         {{kMarker, "1"}},
         {"runtime spins", "start (unset)", "end PASSIVE marker (unset)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProbeRun run = startProbe(c.env);
        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
        bool onePid = false;
        EXPECT_EQ(trace(run.output, onePid), c.expected) << run.output;
        EXPECT_TRUE(onePid) << run.output;
    }
}
