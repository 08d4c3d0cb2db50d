#include "NLCalibrationMgrResults.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace nl {

namespace {

namespace fs = std::filesystem;

void keeperSyncPath(const fs::path& path, bool directory)
{
    const int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies the tree of source into target (which must not exist) and flushes
// every file and folder of the copy.
bool keeperCopyTree(const fs::path& source, const fs::path& target, std::string& error)
{
    std::error_code ec;
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        error = "cannot copy " + source.u8string() + ": " + ec.message();
        return false;
    }
    for (auto it = fs::recursive_directory_iterator(target, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec))
            keeperSyncPath(it->path(), false);
        else if (it->is_directory(ec))
            keeperSyncPath(it->path(), true);
    }
    keeperSyncPath(target, true);
    return true;
}

} // namespace

bool CalibResultKeeper::recover(const std::string& folder)
{
    const fs::path target = fs::u8path(folder);
    const fs::path keep = fs::u8path(folder + ".keep");
    const fs::path parent = target.parent_path();
    std::error_code ec;
    fs::remove_all(fs::u8path(folder + ".keep.tmp"), ec);
    fs::remove_all(fs::u8path(folder + ".refused"), ec);
    if (!fs::exists(keep, ec))
        return false;
    // Two renames, each one step: the refused set goes to ".refused", then
    // the kept copy takes its place. Killed in between, the next call finds
    // no results and the kept copy, and finishes the second step; ".keep"
    // never holds anything but the good copy.
    const fs::path refused = fs::u8path(folder + ".refused");
    if (fs::exists(target, ec)) {
        fs::rename(target, refused, ec);
        if (ec)
            return false;
        keeperSyncPath(parent, true);
    }
    fs::rename(keep, target, ec);
    if (ec) {
        std::error_code back;
        fs::rename(refused, target, back);
        return false;
    }
    keeperSyncPath(parent, true);
    fs::remove_all(refused, ec);
    return true;
}

void CalibResultKeeper::discardKept(const std::string& folder)
{
    // ".keep" is taken for the good copy by the next recover(): it is renamed
    // away in one step before anything of it is deleted, so a process killed
    // meanwhile never leaves part of a set under that name.
    const fs::path keep = fs::u8path(folder + ".keep");
    const fs::path refused = fs::u8path(folder + ".refused");
    std::error_code ec;
    fs::remove_all(refused, ec);
    fs::rename(keep, refused, ec);
    if (ec)
        return;
    keeperSyncPath(fs::u8path(folder).parent_path(), true);
    fs::remove_all(refused, ec);
}

CalibResultKeeper::CalibResultKeeper(const std::string& folder)
    : m_folder(folder), m_keep(folder + ".keep")
{
    recover(folder);
    std::error_code ec;
    const fs::path target = fs::u8path(folder);
    fs::create_directories(target, ec);
    const fs::path tmp = fs::u8path(folder + ".keep.tmp");
    fs::remove_all(tmp, ec);
    if (!keeperCopyTree(target, tmp, m_error)) {
        fs::remove_all(tmp, ec);
        return;
    }
    fs::rename(tmp, fs::u8path(m_keep), ec);
    if (ec) {
        m_error = "cannot keep a copy of " + folder + ": " + ec.message();
        fs::remove_all(tmp, ec);
        return;
    }
    keeperSyncPath(target.parent_path(), true);
    m_kept = true;
}

CalibResultKeeper::~CalibResultKeeper()
{
    if (m_kept && !m_settled)
        restore();
}

void CalibResultKeeper::accept()
{
    if (!m_kept || m_settled)
        return;
    m_settled = true;
    discardKept(m_folder);
}

bool CalibResultKeeper::restore()
{
    if (!m_kept || m_settled)
        return m_settled;
    m_settled = true;
    return recover(m_folder);
}

} // namespace nl
