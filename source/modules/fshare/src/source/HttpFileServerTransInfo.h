#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// One file that a peer sends to the version 1 file server in numbered
// parts. Each part is kept on disk, in the server's private staging
// folder, until the file is complete and written; nothing of the body
// stays in memory. Always held by std::shared_ptr.
//
// A part goes from empty to receiving (claimPart, one request only) to
// received (completePart); a part whose body did not arrive goes back to
// empty (releasePart). drop() removes what is on disk and refuses every
// later part.
class NaloFileTransInfo
{
public:
    // filePath: the target relative to the root folder, clean ("a/b.bin").
    NaloFileTransInfo(std::int32_t partCount, std::string filePath, std::string stagingFolder, std::uint64_t id);
    ~NaloFileTransInfo();

    NaloFileTransInfo(const NaloFileTransInfo&) = delete;
    NaloFileTransInfo& operator=(const NaloFileTransInfo&) = delete;

    std::int32_t partCount() const { return m_partCount; }
    const std::string& filePath() const { return m_filePath; }

    // Claims part index (1 to partCount) for one request; false when the
    // index is outside, the part is claimed or received already, or the
    // record was dropped.
    bool claimPart(std::int32_t index);
    // A claimed part whose body did not arrive: empty again, its file
    // removed.
    void releasePart(std::int32_t index);
    // The claimed part is on disk; false (and its file removed) when the
    // record was dropped meanwhile.
    bool completePart(std::int32_t index);
    bool isComplete() const;

    // Where part index lies on disk.
    std::string partFile(std::int32_t index) const;
    // The files that hold the parts, in order: the first part's file holds
    // the parts gathered into it.
    std::vector<std::string> partFiles() const;

    // For the save thread while parts still arrive: appends the received
    // parts that follow those gathered so far to the first part's file, in
    // order, and removes their own files, so that the save of the complete
    // file has little left to copy. A part that cannot be appended stays
    // as it is (a failure that cannot be undone marks the record broken).
    void gatherParts();
    // True for the first call since the last gatherParts.
    bool markGatherQueued() { return !m_gatherQueued.exchange(true); }
    // The parts on disk no longer add up to the file.
    bool broken() const;

    // Removes every part on disk; later parts are refused.
    void drop();

private:
    enum : unsigned char { Empty = 0, Receiving = 1, Received = 2 };

    const std::int32_t m_partCount;
    std::atomic<std::int32_t> m_receivedCount{0};
    const std::string m_filePath;
    const std::string m_stagingFolder;
    const std::uint64_t m_id;
    mutable std::mutex m_mutex;
    std::vector<unsigned char> m_states;
    bool m_dropped = false;
    std::int32_t m_gathered = 1; // parts 1 to m_gathered are in the first part's file
    bool m_broken = false;
    std::atomic<bool> m_gatherQueued{false};
};
