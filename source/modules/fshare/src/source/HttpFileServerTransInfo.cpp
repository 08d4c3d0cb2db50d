/*
 * Tracks the parts of one incoming file by a state for each part and a counter of received ones,
 * while the bytes lie in one file per part. Requests claim, then complete or release a part under
 * the mutex. Meanwhile gathering appends received parts to the first part's file, with the mutex
 * free during the copying, so requests are not held up by disk work. A drop can come at any
 * moment, so each step tests for it again after taking the lock.
 */
#include "HttpFileServerTransInfo.h"

#include "HttpFileServerFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

NaloFileTransInfo::NaloFileTransInfo(std::int32_t partCount, std::string filePath, std::string stagingFolder,
                                     std::uint64_t id)
    : m_partCount(partCount > 0 ? partCount : 0)
    , m_filePath(std::move(filePath))
    , m_stagingFolder(std::move(stagingFolder))
    , m_id(id)
    , m_states(static_cast<std::size_t>(m_partCount), Empty)
{
}

NaloFileTransInfo::~NaloFileTransInfo()
{
    drop();
}

bool NaloFileTransInfo::claimPart(std::int32_t index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_dropped || index < 1 || index > m_partCount) {
        return false;
    }
    unsigned char& state = m_states[static_cast<std::size_t>(index - 1)];
    // A second request for the same part is refused here, so two bodies never write to one file.
    if (state != Empty) {
        return false;
    }
    state = Receiving;
    return true;
}

void NaloFileTransInfo::releasePart(std::int32_t index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 1 || index > m_partCount) {
        return;
    }
    unsigned char& state = m_states[static_cast<std::size_t>(index - 1)];
    if (state == Receiving) {
        state = Empty;
        ::unlink(partFile(index).c_str());
    }
}

bool NaloFileTransInfo::completePart(std::int32_t index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 1 || index > m_partCount) {
        return false;
    }
    unsigned char& state = m_states[static_cast<std::size_t>(index - 1)];
    // A drop leaves the file of a part still being received alone, so the request that was writing
    // it removes it here or in releasePart.
    if (m_dropped || state != Receiving) {
        ::unlink(partFile(index).c_str());
        return false;
    }
    state = Received;
    m_receivedCount.fetch_add(1);
    return true;
}

bool NaloFileTransInfo::isComplete() const
{
    // Reads only the counter and takes no lock. A record with 0 parts is complete from the start,
    // as 0 >= 0.
    return m_receivedCount.load() >= m_partCount;
}

std::string NaloFileTransInfo::partFile(std::int32_t index) const
{
    // Id 7 and index 3 give "7-3.part" in the staging folder; the id keeps the parts of different
    // files apart.
    return m_stagingFolder + "/" + std::to_string(m_id) + "-" + std::to_string(index) + ".part";
}

std::vector<std::string> NaloFileTransInfo::partFiles() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(m_partCount));
    for (std::int32_t i = 1; i <= m_partCount; ++i) {
        // Of 5 parts with 3 gathered, the list is the files of parts 1, 4 and 5; the bytes of 2
        // and 3 are already in the first.
        if (i == 1 || i > m_gathered) {
            files.push_back(partFile(i));
        }
    }
    return files;
}

bool NaloFileTransInfo::broken() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_broken;
}

void NaloFileTransInfo::gatherParts()
{
    // Cleared before the states are read: a part completed after the scan can then queue another
    // gathering instead of being missed.
    m_gatherQueued = false;
    for (;;) {
        std::string first;
        std::string next;
        std::int32_t index = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            index = m_gathered + 1;
            // Parts are appended strictly in order, so the first gap ends the run: with 1, 2 and 4
            // received, only 2 is appended. The index test stands before m_states[0] because the
            // states are empty for a record with 0 parts.
            if (m_dropped || m_broken || index > m_partCount || m_states[0] != Received
                || m_states[static_cast<std::size_t>(index - 1)] != Received) {
                return;
            }
            first = partFile(1);
            next = partFile(index);
        }
        // Only this thread writes the first part's file once it is received.
        const int out = ::open(first.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (out < 0) {
            return;
        }
        struct stat st {};
        bool appended = false;
        bool undone = true;
        off_t at = 0;
        if (::fstat(out, &st) == 0) {
            // The size before the append is kept in st as the point to return to when the append
            // fails halfway.
            at = st.st_size;
            appended = HttpFileServerFiles::appendFile(out, next, at);
            if (appended) {
                // The bytes start for the disk now: the save's flush then
                // has little left to wait for.
                ::sync_file_range(out, st.st_size, at - st.st_size, SYNC_FILE_RANGE_WRITE);
            } else {
                // Cuts off a half-appended part, so its own file can still be used in the save. If
                // the cut fails, the first file holds stray bytes and the record is marked broken
                // below.
                undone = ::ftruncate(out, st.st_size) == 0;
            }
        }
        ::close(out);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!appended) {
            m_broken = !undone;
            return;
        }
        if (m_dropped) {
            return; // the drop removed the files
        }
        // Moves on under the same lock that partFiles takes, before the part's own file goes, so a
        // list never names a file that has been gathered and removed.
        m_gathered = index;
        ::unlink(next.c_str());
    }
}

// May be called more than once, also by the destructor; only the first call removes files.
void NaloFileTransInfo::drop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_dropped) {
        return;
    }
    m_dropped = true;
    for (std::int32_t i = 1; i <= m_partCount; ++i) {
        // Parts already gathered are still marked received; unlinking their missing files fails
        // without effect.
        if (m_states[static_cast<std::size_t>(i - 1)] == Received) {
            ::unlink(partFile(i).c_str());
        }
    }
}
