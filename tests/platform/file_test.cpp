/*
 * Exercises the file wrapper through three paths. Opening a missing file throws a CFileException
 * pointer that carries the cause and a message built from the path, while Open on a folder reports
 * accessDenied through its out parameter instead. A CP949 path written with backslashes is written
 * and read back, and the file is checked under its UTF-8 name.
 */
#include "platform/File.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/codepage.h"

TEST(CFile, MissingFileRaisesWithItsMessage) {
    try {
        // The name is a backslashed path with Korean text, and the constructor throws rather than
        // returning a closed file, so reaching FAIL means the open succeeded.
        CFile f("no\\such\\노래.bmp", CFile::modeRead | CFile::typeBinary);
        FAIL() << "opened a missing file";
    } catch (CException* e) {
        auto* fe = dynamic_cast<CFileException*>(e);
        ASSERT_NE(fe, nullptr);
        EXPECT_EQ(fe->m_cause, CFileException::fileNotFound);
        EXPECT_STREQ(fe->GetErrorMessage(), "no\\such\\노래.bmp 을(를) 찾을 수 없음.");
        // Framework exceptions are thrown as pointers, so they are freed with Delete once the
        // checks are done.
        e->Delete();
    }
}

TEST(CFile, FolderIsNotAFile) {
    CFile f;
    CFileException error;
    EXPECT_FALSE(f.Open(".", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
}

TEST(CFile, WriteReadThroughPathRule) {
    auto dir = std::filesystem::temp_directory_path() / ("sobrel_file_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The wrapper takes CP949 paths, so the UTF-8 temporary folder is converted first; the
    // existence check then uses the UTF-8 name to prove the file landed under it.
    std::string cpDir = platform::Utf8ToCp949(dir.string());
    CString path = CString(cpDir.c_str()) + "\\가사.gas";
    {
        CFile f(path, CFile::modeCreate | CFile::modeWrite);
        f.Write("hello", 5);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / reinterpret_cast<const char*>(u8"가사.gas")));
    CFile f(path, CFile::modeRead);
    EXPECT_EQ(f.GetLength(), 5u);
    char buf[8] = {};
    // Asking for 8 bytes returns 5, the file's length, and the zeroed rest of buf ends the string
    // for the comparison.
    EXPECT_EQ(f.Read(buf, 8), 5u);
    EXPECT_STREQ(buf, "hello");
    std::filesystem::remove_all(dir);
}
