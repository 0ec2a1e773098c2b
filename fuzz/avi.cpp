// The AVI frame reader on FFmpeg: the video stream opened, described, and a
// spread of its frames decoded as the background player asks for them.
#include "fuzz_input.h"
#include "platform/vfw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = (AVIFileInit(), true);
    (void)started;
    PAVISTREAM stream = nullptr;
    const std::string path = fuzz::WriteInput(data, size, "input.avi");
    if (AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != 0 || !stream)
        return 0;
    AVISTREAMINFOA info{};
    AVIStreamInfoA(stream, &info, sizeof info);
    if (PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr)) {
        const LONG length = LONG(info.dwLength);
        for (LONG pos : {LONG(0), LONG(1), length / 2, length - 1, length, LONG(0), LONG(-1)})
            AVIStreamGetFrame(frames, pos);
        AVIStreamGetFrameClose(frames);
    }
    AVIStreamRelease(stream);
    return 0;
}
