// The upload route of the version 1 file server: POST /file, which takes
// one part of a file, or a list of folders to make.
#include "HttpFileServer.h"

#include "CJsonObject.h"
#include "HttpFileServerFiles.h"
#include "HttpFileServerNotices.h"
#include "HttpFileServerTransInfo.h"
#include "HttpServer.h"
#include "LogRecord.h"
#include "NaloTransNoticeType.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Size from which a part's bytes are sent on their way to the disk as they
// come (a smaller part is left to the flush of the save).
constexpr off_t kEarlyWriteBytes = 1 << 20;

// A decimal number from the start of the text: leading white space and a
// sign allowed, reading stops at the first other character, no digits give
// 0, values beyond the range are clamped.
std::int64_t v1ReadInt64(const std::string& text)
{
    return static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

std::int32_t v1ReadInt32(const std::string& text)
{
    const std::int64_t v = v1ReadInt64(text);
    if (v > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (v < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(v);
}

// Gives the unnamed file (O_TMPFILE) the name path, replacing a file of
// that name (an earlier try of the part); false with errno set. Linking by
// the descriptor itself needs a privilege; the path in /proc does not.
bool v1NameUnnamedFile(int fd, const std::string& path)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
            return true;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        if (errno != EEXIST || ::unlink(path.c_str()) != 0) {
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

} // namespace

void HttpFileServer::dealFile(const nlhttp::Request& req, nlhttp::Response& res, const nlhttp::ContentReader& reader)
{
    // Nothing of the body is read before the code and the parameters pass.
    if (const int status = checkRequest(req, req.headerValue("verifycode"), true)) {
        res.status = status;
        return;
    }
    const std::string path = req.headerValue("path");
    nl::NaloTransNotice notice;
    notice.type = nl::NaloTransProgress;
    notice.version = nl::NaloFShareVersion1;
    notice.path = path;
    const auto transSize = static_cast<std::uint64_t>(v1ReadInt64(req.headerValue("transsize")));
    if (transSize != 0) {
        const auto totalSize = static_cast<std::uint64_t>(v1ReadInt64(req.headerValue("totalsize")));
        notice.curSize = nl::NaloTransNotice::toKiB(transSize);
        notice.fileNum = static_cast<std::uint32_t>(v1ReadInt32(req.headerValue("filenum")));
        notice.totalSize = nl::NaloTransNotice::toKiB(totalSize);
        notice.donePercent = nl::NaloTransNotice::fraction(transSize, totalSize);
    }
    const std::int32_t partNum = v1ReadInt32(req.headerValue("partnum"));
    const std::int32_t partIndex = v1ReadInt32(req.headerValue("partindex"));
    if (partIndex > partNum || partNum < 1 || partNum > m_limits.maxPartCount) {
        res.status = 422;
        return;
    }

    const std::string dataType = req.headerValue("datatype");
    if (dataType == "folder") {
        dealFolderList(path, res, reader);
        return;
    }
    if (dataType != "file") {
        res.status = 422;
        return;
    }
    std::string relative;
    if (!HttpFileServerFiles::confineBelow(m_rootFolder, path, relative)) {
        NL_WARN << "[http] upload to a path outside the folder refused";
        res.status = 422;
        return;
    }
    if (transSize != 0) {
        m_notices->post(notice);
    }
    if (partIndex < 1) {
        res.status = 422;
        return;
    }

    std::shared_ptr<NaloFileTransInfo> record;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) {
            res.status = 503;
            return;
        }
        if (partNum == 1) {
            record = std::make_shared<NaloFileTransInfo>(1, relative, m_stagingFolder, m_nextRecordId++);
        } else if (auto it = m_pendingFiles.find(path); it != m_pendingFiles.end()) {
            record = it->second;
            if (record->partCount() != partNum) {
                res.status = 422;
                return;
            }
        } else {
            if (m_pendingFiles.size() >= m_limits.maxPendingFiles) {
                NL_WARN << "[http] too many files waiting for parts, upload refused";
                res.status = 422;
                return;
            }
            record = std::make_shared<NaloFileTransInfo>(partNum, relative, m_stagingFolder, m_nextRecordId++);
            m_pendingFiles.emplace(path, record);
        }
    }
    if (!record->claimPart(partIndex)) {
        res.status = 422;
        return;
    }
    if (const int status = receivePart(record, partIndex, reader)) {
        record->releasePart(partIndex);
        res.status = status;
        return;
    }
    if (!record->completePart(partIndex)) {
        res.status = 422; // the session was closed meanwhile
        return;
    }
    if (!record->isComplete()) {
        pushGather(record);
    } else {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool mine = partNum == 1;
        if (!mine) {
            auto it = m_pendingFiles.find(path);
            mine = it != m_pendingFiles.end() && it->second == record;
            if (mine) {
                m_pendingFiles.erase(it);
            }
        }
        if (mine) {
            pushSave(record);
        }
    }
    res.status = 200;
}

// Streams the body into the part's file; 0, or the status to answer.
int HttpFileServer::receivePart(const std::shared_ptr<NaloFileTransInfo>& record, std::int32_t index,
                                const nlhttp::ContentReader& reader)
{
    const std::string file = record->partFile(index);
    // The part may become the file itself, so it gets a file's mode; the
    // staging folder is the server's own (0700). It is written unnamed and
    // named when whole: making a file under its name locks the folder that
    // all uploads share for as long as the file system looks for a free
    // entry, naming one only briefly.
    const std::string folder = file.substr(0, file.rfind('/'));
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        NL_ERROR << "[http] cannot keep a part: " << std::strerror(errno);
        return 507;
    }
    bool writeFailed = false;
    off_t written = 0;
    off_t started = 0; // bytes up to here were sent on their way to the disk
    const bool read = reader([&](const char* data, std::size_t length) {
        while (length > 0) {
            const ssize_t n = ::write(fd, data, length);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                writeFailed = true;
                return false;
            }
            data += n;
            written += n;
            length -= static_cast<std::size_t>(n);
        }
        if (index == 1 && written >= kEarlyWriteBytes) {
            // The first part becomes the file itself where it can (the
            // others are copied into it): the bytes of a large one start
            // for the disk now, so that the flush of the save has less to
            // wait for. A small one is left to that flush (starting it
            // here would cost the answer more than it saves).
            ::sync_file_range(fd, started, written - started, SYNC_FILE_RANGE_WRITE);
            started = written;
        }
        return true;
    });
    int saved = errno;
    if (unnamed && read && !writeFailed && !v1NameUnnamedFile(fd, file)) {
        saved = errno;
        writeFailed = true;
    }
    if (::close(fd) != 0) {
        writeFailed = true;
    }
    if (writeFailed) {
        NL_ERROR << "[http] cannot keep a part: " << std::strerror(saved);
        return 507;
    }
    if (!read) {
        return 400; // the body did not arrive whole (413 when it was too large)
    }
    return 0;
}

void HttpFileServer::dealFolderList(const std::string& path, nlhttp::Response& res, const nlhttp::ContentReader& reader)
{
    std::string relative;
    if (!path.empty() && !HttpFileServerFiles::confineBelow(m_rootFolder, path, relative)) {
        NL_WARN << "[http] folders outside the folder refused";
        res.status = 422;
        return;
    }
    std::string body;
    bool tooLarge = false;
    const bool read = reader([&](const char* data, std::size_t length) {
        if (body.size() + length > m_limits.maxFolderListBytes) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    if (tooLarge) {
        res.status = 413;
        return;
    }
    if (!read) {
        res.status = 400;
        return;
    }
    neb::CJsonObject list(body);
    const std::int32_t count = list.Member("folderlist").ArraySize();
    std::vector<std::string> folders;
    for (std::int32_t i = 0; i < count; ++i) {
        std::string name;
        if (!list.Member("folderlist").Get(i, name)) {
            continue;
        }
        // Each name on its own must stay below the folder, and the whole
        // path below the root, through no link.
        const std::string below = relative.empty() ? m_rootFolder : m_rootFolder + "/" + relative;
        std::string sub;
        std::string folder;
        if (!HttpFileServerFiles::confineBelow(below, name, sub)
            || !HttpFileServerFiles::confineBelow(m_rootFolder, relative.empty() ? sub : relative + "/" + sub, folder)) {
            NL_WARN << "[http] folders outside the folder refused";
            res.status = 422;
            return;
        }
        folders.push_back(folder);
    }
    for (const std::string& folder : folders) {
        if (!HttpFileServerFiles::makeFoldersBelow(m_rootFolder, folder)) {
            NL_ERROR << "[http] cannot make a folder: " << std::strerror(errno);
            res.status = errno == ELOOP || errno == ENOTDIR ? 422 : 500;
            return;
        }
    }
    res.status = 200;
}
