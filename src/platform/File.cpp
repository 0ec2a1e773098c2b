/*
 * Maps CFile onto C stdio. Open turns the flags into an fopen mode, turns away folders and records
 * a cause from errno. The throwing constructor, Read, Write and Seek raise that cause as a
 * heap-allocated CFileException. GetErrorMessage builds a message with the stored path in place of
 * %1. Every member checks m_file first, so a closed or never-opened CFile either raises
 * invalidFile or returns 0.
 */
#include "platform/File.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>

#include "platform/codepage.h"

namespace {

// Any errno without a case of its own, such as EIO, gives generic; ENOSPC gives diskFull.
int CauseFromErrno(int err) {
    switch (err) {
        case ENOENT: return CFileException::fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG: return CFileException::badPath;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS: return CFileException::accessDenied;
        case EMFILE:
        case ENFILE: return CFileException::tooManyOpenFiles;
        case ENOSPC: return CFileException::diskFull;
        default: return CFileException::generic;
    }
}

}  // namespace

CString CMemoryException::GetErrorMessage() const { return "메모리가 부족합니다."; }

CString CFileException::GetErrorMessage() const {
    const char* text;
    switch (m_cause) {
        case fileNotFound: text = "%1 을(를) 찾을 수 없음."; break;
        case badPath: text = "%1 의 경로가 잘못되었습니다."; break;
        case accessDenied: text = "%1 에 액세스할 수 없습니다."; break;
        case tooManyOpenFiles: text = "%1 을(를) 열 수 없습니다. 열린 파일이 너무 많습니다."; break;
        case diskFull: text = "%1 을(를) 쓰는 중 디스크가 꽉 찼습니다."; break;
        case endOfFile: text = "%1 을(를) 읽는 중 파일의 끝에 이르렀습니다."; break;
        case hardIO: text = "%1 을(를) 읽거나 쓰는 중 오류가 발생했습니다."; break;
        default: text = "%1 에 액세스하는 중 오류가 발생했습니다."; break;
    }
    CString message(text);
    message.Replace("%1", m_strFileName);
    return message;
}

// Both throw pointers from new, so a catcher must call Delete on what it catches.
void AfxThrowFileException(int cause, const char* fileName) { throw new CFileException(cause, fileName); }

void AfxThrowMemoryException() { throw new CMemoryException; }

CFile::CFile(const char* path, UINT flags) {
    CFileException error;
    // The cause and name that Open filled in are the ones thrown.
    if (!Open(path, flags, &error)) AfxThrowFileException(error.m_cause, error.m_strFileName);
}

CFile::~CFile() {
    if (m_file) std::fclose(m_file);
}

BOOL CFile::Open(const char* path, UINT flags, CFileException* error) {
    Close();
    m_path = path ? path : "";
    const char* mode;
    if (flags & modeCreate) {
        // With modeCreate, modeNoTruncate wins and "a+b" creates the file without emptying it;
        // otherwise modeReadWrite picks "w+b" and create alone picks "wb". Without modeCreate,
        // modeWrite also uses "r+b", so an existing file keeps its bytes and a missing one fails.
        mode = (flags & modeNoTruncate) ? "a+b" : ((flags & modeReadWrite) ? "w+b" : "wb");
    } else if (flags & modeReadWrite) {
        mode = "r+b";
    } else if (flags & modeWrite) {
        mode = "r+b";
    } else {
        mode = "rb";
    }
    // Cleared so that a failure that leaves errno at 0 falls back to ENOENT, and so to
    // fileNotFound.
    errno = 0;
    m_file = platform::OpenFile(m_path, mode);
    // Puts the position back at the start after opening with "a+b".
    if (m_file && (flags & modeCreate) && (flags & modeNoTruncate)) std::fseek(m_file, 0, SEEK_SET);
    // stdio opens a folder for reading without complaint; a folder is not a file.
    struct stat st;
    if (m_file && fstat(fileno(m_file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(m_file);
        m_file = nullptr;
        errno = EISDIR;
    }
    if (!m_file) {
        if (error) {
            // Only the errno seen at this point counts, including the EISDIR set for a folder.
            error->m_cause = CauseFromErrno(errno ? errno : ENOENT);
            error->m_strFileName = m_path;
        }
        return FALSE;
    }
    return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
    if (!m_file) AfxThrowFileException(CFileException::invalidFile, m_path);
    size_t n = std::fread(buffer, 1, count, m_file);
    // A short read at the end of the file is not an error: the returned count tells the caller.
    // Only a stream error raises hardIO.
    if (n < count && std::ferror(m_file)) AfxThrowFileException(CFileException::hardIO, m_path);
    return UINT(n);
}

void CFile::Write(const void* buffer, UINT count) {
    if (!m_file) AfxThrowFileException(CFileException::invalidFile, m_path);
    if (std::fwrite(buffer, 1, count, m_file) != count)
        AfxThrowFileException(errno == ENOSPC ? CFileException::diskFull : CFileException::hardIO, m_path);
}

// Finds the length by seeking to the end and then back to where it was. Returns 0 when no file is
// open or ftell fails.
DWORD CFile::GetLength() const {
    if (!m_file) return 0;
    long here = std::ftell(m_file);
    std::fseek(m_file, 0, SEEK_END);
    long length = std::ftell(m_file);
    std::fseek(m_file, here, SEEK_SET);
    return length < 0 ? 0 : DWORD(length);
}

LONG CFile::Seek(LONG offset, UINT from) {
    if (!m_file) AfxThrowFileException(CFileException::invalidFile, m_path);
    // Any from other than begin or current seeks from the end.
    int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    if (std::fseek(m_file, offset, whence) != 0) AfxThrowFileException(CFileException::badSeek, m_path);
    return LONG(std::ftell(m_file));
}

DWORD CFile::GetPosition() const { return m_file ? DWORD(std::ftell(m_file)) : 0; }

void CFile::Close() {
    if (m_file) std::fclose(m_file);
    // With m_file null, a second Close or the destructor does nothing more.
    m_file = nullptr;
}
