#pragma once

// File helpers of the util library.
//
// Paths are UTF-8 texts and reach the POSIX file functions as they are; the
// wide twins convert their path with wideToUtf8 first (which throws
// std::range_error on a unit that is no Unicode character). Text mode makes
// no difference on Linux: files are written with LF line ends, and
// readFileText turns CR LF into LF so that files written on Windows read the
// same.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace util {

// True when a file or a directory of that name exists.
bool fileExists(const std::string& path);
bool fileExists(const std::wstring& path);

// Size of a regular file in bytes; 0 when it cannot be opened for reading or
// is no regular file (a directory).
std::int64_t fileSize(const std::string& path);
std::int64_t fileSize(const std::wstring& path);

// fopen; null on failure. A failed open of a path with non-ASCII characters
// prints the console line "file open failed，errno:%d ,file:%s".
std::FILE* openFile(const std::string& path, const char* mode);

// Opens buf on path with mode; true when it is open.
bool openFileBuf(std::filebuf& buf, const std::string& path, std::ios_base::openmode mode);
// Open the stream with mode plus the input (output) flag. On success the
// stream state is cleared, on failure the fail state is set. True when open.
bool openInFile(std::ifstream& stream, const std::string& path,
                std::ios_base::openmode mode = std::ios_base::in);
bool openOutFile(std::ofstream& stream, const std::string& path,
                 std::ios_base::openmode mode = std::ios_base::out);

// The whole file in a new array (release with delete[]) and its length in
// size. Null, with size untouched, when the file cannot be opened or read in
// full. An empty file gives a zero-length array and size 0.
char* readFileBytes(const std::string& path, std::size_t& size);
// Replaces data by the whole file and returns its length; 0 and data
// untouched when the file cannot be opened or read in full.
std::size_t readFileToVector(const std::string& path, std::vector<char>& data);
// Replaces text by the file's characters (CR LF read as LF) and returns the
// text's length. When the file cannot be opened or read, text is left
// untouched and the result is 0.
std::size_t readFileText(const std::string& path, std::string& text);
// Reads up to length bytes from the start of the file into buffer; returns
// the number read. 0 for a null buffer; a file that cannot be opened prints
// "open %s failed" and gives 0.
int readFilePart(const std::string& path, int length, char* buffer);
// Reads up to count 16-bit units (machine byte order, no byte-order mark)
// into buffer; returns the number of whole units stored. chunked reads
// through blocks of 1024 units. 0 for a null buffer; a file that cannot be
// opened prints "open %s failed" and gives 0.
int readFileWide(const std::string& path, int count, char16_t* buffer, bool chunked);

// Replaces the file by length bytes of data (in place: an existing file is
// emptied first). Returns length when every byte was written and the file
// closed cleanly, 0 otherwise (also when the file cannot be opened; a partly
// written file stays). An empty write that succeeds also returns 0: callers
// that may write nothing tell the two apart by the file's existence.
std::size_t writeFileBytes(const std::string& path, const char* data, std::size_t length);

// A file replaced as a whole. The bytes go to a temporary file beside the
// target, path + ".tmp" (a left-over temporary or a link under that name is
// removed first, and links are never followed); commit() flushes it to disk,
// renames it over path and flushes the folder, so that a reader or a crash
// sees either the old or the new file. Until a successful commit, and after
// any failure, the target keeps its old content; the temporary file is
// removed on failure, by discard() and when the object is destroyed without
// a successful commit.
class AtomicFile
{
public:
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // True while the temporary file is open and nothing has failed.
    bool isOpen() const { return m_fd >= 0 && !m_failed; }
    bool failed() const { return m_failed; }
    // errno of the first failure, 0 when none (or none was given).
    int errorCode() const { return m_errno; }
    const std::string& path() const { return m_path; }

    // Appends the bytes; false (and nothing more is written) after any
    // failure.
    bool write(const char* data, std::size_t length);
    // Flushes, closes and renames the temporary over the target; true when
    // the target now holds every byte written. Once only.
    bool commit();
    // Drops the temporary file; the target stays as it was.
    void discard();

private:
    void fail();

    std::string m_path;
    std::string m_temporary;
    int m_fd = -1;
    bool m_failed = false;
    bool m_committed = false;
    int m_errno = 0;
};

// Replaces the file at path by length bytes of data through AtomicFile.
// False, with the old file untouched, on failure.
bool writeFileAtomic(const std::string& path, const char* data, std::size_t length);
bool writeFileAtomic(const std::string& path, const std::string& data);

// Finishes a replacement whose new content another writer (a library that
// takes a path) has put into the closed file temporary, which must lie in
// the same folder as path: flushes it to disk, renames it over path and
// flushes the folder. On failure temporary is removed and path keeps its old
// content; false.
bool commitFile(const std::string& temporary, const std::string& path);

// Flushes the folder entry of path to disk, so that a finished rename
// survives a crash; failures are ignored.
void syncFolderOf(const std::string& path);
// Replaces the file by count 16-bit units; reports nothing.
void writeFileWide(const std::string& path, const char16_t* data, int count);
// Replaces the file by text and one line end; reports nothing.
void writeFileText(const std::string& path, const std::string& text);

// Copies the whole source file over target (created or replaced), in
// blocks, any size. False when either cannot be opened, when a read or a
// write fails, or when both name the same file (it is left untouched). A
// partly written target stays.
bool copyFile(const std::string& source, const std::string& target);

// Removes a file (never a directory; a symbolic link itself, not its
// target); true when it was removed.
bool removeFile(const std::string& path);
bool removeFile(const std::wstring& path);

// Bytes free for the calling user on the volume holding directory; 0 when
// the query fails.
std::int64_t diskFreeBytes(const std::string& directory);

} // namespace util
