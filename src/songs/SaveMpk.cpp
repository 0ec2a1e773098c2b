/*
 * Saves the loaded song as a package. The MP3 must exist before the save dialog opens, the dialog
 * starts in the first song directory, and PackMpk then streams the MP3 behind lyrics serialized in
 * memory. The status that comes back decides whether the MP3 path or the target path is named in
 * the warning.
 */
#include "songs/SaveMpk.h"

#include <cstdio>

#include "platform/afxdlgs.h"
#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "songs/FileUtil.h"
#include "songs/MpkPackage.h"

namespace songs {

namespace {

void Report(const char* text, const char* path) {
    CString message;
    // text is a format with one %s, and path fills it.
    message.Format(text, path);
    AfxMessageBox(message, MB_OK | MB_ICONWARNING);
}

// The lyrics part is the GAS 1.1 form of the lyrics in memory, byte for
// byte what SaveGas11 writes.
MpkStatus WritePackage(const CString& target, const CString& mp3Path, const CGasLyrics& lyrics) {
    // The whole GAS file is built in memory, while PackMpk reads the MP3 part from the file at
    // mp3Path.
    const std::string gas = lyrics.GetFile().Serialize();
    return PackMpk(target, mp3Path, gas.data(), gas.size());
}

}  // namespace

CString SaveMpkInitialFolder(const CMpkDirs& dirs) { return dirs.m_mpkDirCount > 0 ? dirs.m_mpkDirs[0] : CString(); }

BOOL SaveMpk(const CString& mp3Path, const CGasLyrics& lyrics, const CMpkDirs& dirs) {
    // Told before the dialog, so that nobody picks a name for nothing.
    if (mp3Path.IsEmpty()) {
        AfxMessageBox("저장할 노래가 없습니다.\n노래를 먼저 불러 오십시오.", MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    // The file can still vanish between this check and the packing; that case comes back as
    // openMp3 and is reported below.
    if (!FileExists(mp3Path)) {
        Report("MP3화일을 열 수 없어 저장할 수 없습니다.\n%s", mp3Path);
        return FALSE;
    }

    CFileDialog dialog(FALSE, "mpk", "*.mpk", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "mpk 화일 (*.mpk)|*.mpk|All Files (*.*)|*.*|", nullptr);
    const CString initialFolder = SaveMpkInitialFolder(dirs);
    dialog.m_ofn.lpstrTitle = "MPK 화일 저장";
    // With an empty table the dialog's own starting folder is kept.
    if (!initialFolder.IsEmpty()) dialog.m_ofn.lpstrInitialDir = initialFolder;
    if (dialog.DoModal() != IDOK) return FALSE;
    const CString target = dialog.GetPathName();

    const MpkStatus status = WritePackage(target, mp3Path, lyrics);
    if (status == MpkStatus::ok) return TRUE;
    // openMp3 and readFailed are failures of the MP3 input, so the message names mp3Path; every
    // other status names the target.
    if (status == MpkStatus::openMp3 || status == MpkStatus::readFailed) {
        Report("MP3화일을 읽을 수 없어 저장하지 못했습니다.\n%s", mp3Path);
    } else {
        Report("MPK화일을 저장하지 못했습니다.\n%s", target);
    }
    return FALSE;
}

}  // namespace songs
