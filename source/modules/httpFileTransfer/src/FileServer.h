#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The HTTPS upload server of share protocol version 2.
//
// A peer logs in on "/1/login" with HTTP Basic authentication against the
// account list, receives a random token and sends it in "X-Token" on every
// other route: "/1/logout", "/heartbeat", "/1/upload" (one piece of a file at
// an offset, streamed to disk), "/1/uploadprogress" (the peer's own progress
// report) and "/1/fileinfo" (size and MD5 of a file as held). "/version" and
// "/online" need nothing.
//
// Files are written below the root folder only: peer names are confined to
// it, folders are walked without following links, and a file is assembled
// in a staging file that replaces the final name only once it is complete
// and flushed to disk. Staging files of uploads that did not complete are
// dropped when the server stops (and, left by an earlier run, when it
// starts): a resume works while the server runs.
//
// The TLS key pair is made at first use and kept in the per-user
// configuration folder (see tlsFolder).
//
// Use: construct, set the root, accounts and callbacks, start once, stop.
class FileServer
{
public:
    using WriteCallback = std::function<bool(std::uint64_t position, std::uint64_t total, const std::string& file)>;
    using ProgressCallback = std::function<bool(std::uint64_t current, std::uint64_t total, const std::string& path,
                                                int finish, int error)>;
    using HeartbeatCallback = std::function<void()>;

    FileServer();
    // Stops the server (no delay).
    virtual ~FileServer();

    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    // Folder below which uploads are written (UTF-8).
    void setRootDir(const std::string& folder);

    // Empties the account list. The current token dies, a logged-in peer
    // has to log in again, and the counts of failed logins start afresh.
    void clearUsers();
    void addUser(const std::string& user, const std::string& password);

    void setWriteCallback(WriteCallback callback);
    void setProgressCallback(ProgressCallback callback);
    void setHeartbeatCallback(HeartbeatCallback callback);

    // Binds 0.0.0.0 at port (any free port when that one is taken) and
    // starts serving. False, with nothing listening, when the TLS key pair
    // is not available or no port can be bound. A server starts once.
    bool start(int port);
    // Marks the server as closing (progress reports are answered with
    // "code" 503), waits delaySeconds, then stops serving: the port refuses
    // and the token dies; unfinished uploads are dropped. Does nothing when
    // the server does not run.
    void stop(int delaySeconds);
    // The bound port; -1 before a successful start.
    int getPort() const;

    // Where the install's key pair lives: $XDG_CONFIG_HOME (or ~/.config)
    // /NaloScan5Tovani/fileserver. The certificate there is what a peer
    // trusts (curl --cacert).
    static std::string tlsFolder();
    static std::string certificatePath();

    // The JSON answer of every route: {"code":..,"message":"..","data":{..}}.
    static std::string makeReply(int code, const std::string& message, const std::string& data);

    struct State;

private:
    std::unique_ptr<State> d;
};
