#include "HttpFileServerTransInfo.h"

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
    return m_receivedCount.load() >= m_partCount;
}

std::string NaloFileTransInfo::partFile(std::int32_t index) const
{
    return m_stagingFolder + "/" + std::to_string(m_id) + "-" + std::to_string(index) + ".part";
}

std::vector<std::string> NaloFileTransInfo::partFiles() const
{
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(m_partCount));
    for (std::int32_t i = 1; i <= m_partCount; ++i) {
        files.push_back(partFile(i));
    }
    return files;
}

void NaloFileTransInfo::drop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_dropped) {
        return;
    }
    m_dropped = true;
    for (std::int32_t i = 1; i <= m_partCount; ++i) {
        if (m_states[static_cast<std::size_t>(i - 1)] == Received) {
            ::unlink(partFile(i).c_str());
        }
    }
}
