// AVI streams and their frames as packed DIBs, with the calling conventions of
// the Windows AVI file library that the system's code is written against.
// Any container and video codec FFmpeg reads will do. RIFF AVI headers are
// read without FFmpeg; FFmpeg lives in the video module, loaded when the
// first frame is asked for (or when a file in another container is opened).
#pragma once

#include "platform/windef.h"

typedef LONG HRESULT;
typedef DWORD FOURCC;
typedef uint32_t ULONG;

constexpr FOURCC mmioFOURCC(char c0, char c1, char c2, char c3) {
    return FOURCC(BYTE(c0)) | (FOURCC(BYTE(c1)) << 8) | (FOURCC(BYTE(c2)) << 16) |
           (FOURCC(BYTE(c3)) << 24);
}

constexpr FOURCC streamtypeVIDEO = mmioFOURCC('v', 'i', 'd', 's');

// Results: 0 is success, errors are negative (severity bit set).
constexpr HRESULT MakeAviErr(int code) { return HRESULT(0x80044000u + unsigned(code)); }
constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT AVIERR_UNSUPPORTED = MakeAviErr(101);  // stream type other than video
constexpr HRESULT AVIERR_BADFORMAT = MakeAviErr(102);    // not a container we can read
constexpr HRESULT AVIERR_BADPARAM = MakeAviErr(106);
constexpr HRESULT AVIERR_BADHANDLE = MakeAviErr(108);
constexpr HRESULT AVIERR_FILEOPEN = MakeAviErr(111);     // missing or unreadable file
constexpr HRESULT AVIERR_READONLY = MakeAviErr(114);     // a mode that would write
constexpr HRESULT AVIERR_NODATA = MakeAviErr(115);       // no such video stream

constexpr UINT OF_READ = 0;

// The stream description, 140 bytes as in the Windows record.
struct AVISTREAMINFOA {
    DWORD fccType;     // streamtypeVIDEO
    DWORD fccHandler;  // the codec's four characters, 0 when unknown
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;  // frames per second = dwRate / dwScale
    DWORD dwRate;
    DWORD dwStart;   // first frame number
    DWORD dwLength;  // frames
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;  // (0, 0, width, height)
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];  // CP949, NUL-terminated
};
static_assert(sizeof(AVISTREAMINFOA) == 140);

struct AviStreamObject;    // avi.cpp
struct AviGetFrameObject;  // avi.cpp
typedef AviStreamObject* PAVISTREAM;
typedef AviGetFrameObject* PGETFRAME;
struct CLSID;  // handler classes are not supported; pass null

// The library needs no global set-up; these only keep the pairing.
void AVIFileInit();
void AVIFileExit();

// Opens the video stream numbered lParam among the file's video streams (0:
// the first). fccType must be streamtypeVIDEO, mode OF_READ (share flags
// allowed), handler null.
// On failure *ppavi is null and the result is one of the AVIERR_ codes.
HRESULT AVIStreamOpenFromFileA(PAVISTREAM* ppavi, LPCSTR szFile, DWORD fccType, LONG lParam, UINT mode,
                               const CLSID* pclsidHandler);

// Drops one reference; the stream is freed at zero (open frame decoders hold
// one each). Returns the references left.
ULONG AVIStreamRelease(PAVISTREAM pavi);

// Copies min(lSize, 140) bytes of the description.
HRESULT AVIStreamInfoA(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize);

// A frame decoder, started by the first frame asked for: a stream whose
// pictures cannot be decoded opens here and gives null frames.
// lpbiWanted must be null: frames come as packed 24-bit
// bottom-up DIBs, a 40-byte BITMAPINFOHEADER (BI_RGB) directly followed by
// the rows, blue-green-red, each padded to 4 bytes, bottom row first.
PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted);

// The frame shown at frame number lPos (dwStart <= lPos < dwStart +
// dwLength), in any order. The pointer stays valid until the next call on
// the same decoder. Null for a number outside the stream or a frame that
// cannot be decoded.
LPVOID AVIStreamGetFrame(PGETFRAME pg, LONG lPos);

HRESULT AVIStreamGetFrameClose(PGETFRAME pg);
