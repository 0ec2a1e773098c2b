// The song library's two buttons: the directory settings and saving the
// loaded song as a package.
#include "console/SobrelMP3Dlg.h"
#include "songs/SaveMpk.h"
#include "songs/SetMPKDir.h"

void CKaraokeDlg::OnMpkDirs() {
    EditMpkDirs(*this);
    RemoteFoldersChanged();
}

void CKaraokeDlg::SaveMpk() { songs::SaveMpk(m_mp3Path, m_lyrics, *this); }
