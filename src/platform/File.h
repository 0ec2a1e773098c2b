// CFile and the exceptions the framework raises. As in the framework,
// exceptions are thrown as heap pointers (catch CException*, then Delete()).
#pragma once

#include <cstdio>

#include "platform/String.h"
#include "platform/windef.h"

class CException {
public:
    virtual ~CException() = default;
    // The text the framework's message box shows for this error.
    virtual CString GetErrorMessage() const = 0;
    void Delete() { delete this; }
};

class CMemoryException : public CException {
public:
    CString GetErrorMessage() const override;
};

class CFileException : public CException {
public:
    enum Cause {
        none = 0,
        generic,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    CFileException(int cause = none, const char* fileName = nullptr)
        : m_cause(cause), m_strFileName(fileName) {}

    // Missing file: "%1 을(를) 찾을 수 없음." with the path in place of %1.
    CString GetErrorMessage() const override;

    int m_cause;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowFileException(int cause, const char* fileName);
[[noreturn]] void AfxThrowMemoryException();

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoTruncate = 0x2000,
        modeCreate = 0x1000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens or raises CFileException.
    CFile(const char* path, UINT flags);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // Returns FALSE and fills *error (when given) instead of raising.
    BOOL Open(const char* path, UINT flags, CFileException* error = nullptr);
    // Reads up to count bytes; returns the count read. A read error raises.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    DWORD GetLength() const;
    LONG Seek(LONG offset, UINT from);
    DWORD GetPosition() const;
    void Close();
    const CString& GetFilePath() const { return m_path; }

private:
    FILE* m_file = nullptr;
    CString m_path;
};
