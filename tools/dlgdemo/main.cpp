// dlgdemo: runs the song directory dialog (130) modally in the working
// directory, then prints how it ended and the table the console would read
// back from mpklist.txt.
#include <cstdio>

#include "platform/afxwin.h"
#include "platform/backend.h"
#include "platform/codepage.h"
#include "songs/MpkDirs.h"
#include "songs/SetMPKDir.h"

namespace {

class CDemoApp : public CWinApp {
public:
    BOOL InitInstance() override {
        std::printf("dlgdemo: backend %s\n", platform::CurrentBackend().Name());
        std::fflush(stdout);
        CSetMPKDir dialog(nullptr);
        const INT_PTR result = dialog.DoModal();
        std::printf("dlgdemo: dialog ended with %s\n", result == IDOK ? "IDOK" : result == IDCANCEL ? "IDCANCEL" : "an error");
        CMpkDirs table;
        table.LoadMpkDirs();
        for (int i = 0; i < table.m_mpkDirCount; ++i)
            std::printf("dlgdemo: %2d %s\n", i + 1, platform::Cp949ToUtf8(table.m_mpkDirs[i].str()).c_str());
        return FALSE;  // nothing more to run
    }
};

CDemoApp theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
