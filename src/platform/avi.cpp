// AVI streams: the headers of a RIFF AVI file are read here; pictures are
// decoded by the video module (FFmpeg), loaded when the first frame is
// wanted. A file that is no RIFF AVI is described by the module as well, so
// any container FFmpeg reads still opens.
#include "platform/vfw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/video/video_module.h"

namespace {

int g_initCount = 0;

// The header list of an AVI file is small; one larger than this is not a
// file this reader should trust.
constexpr uint32_t kMaxHeaderList = 16u << 20;

uint32_t U32(const BYTE* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int32_t I32(const BYTE* p) { return int32_t(U32(p)); }

const platform::VideoModule* Module() {
    static const platform::VideoModule* module = [] {
        auto entry = reinterpret_cast<SobrelVideoModuleFn>(platform::ModuleSymbol("video", "SobrelVideoModule"));
        return entry ? entry() : nullptr;
    }();
    return module;
}

// Stream names are whatever bytes the writing tool used: UTF-8 from FFmpeg
// and most tools today, the ANSI code page from old Windows ones.
void SetName(AVISTREAMINFOA& info, const std::string& bytes) {
    std::string name = bytes.substr(0, bytes.find('\0'));
    bool ascii = true, utf8 = true;
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n != 1) ascii = false;
        if (n == 0 || i + n > name.size()) {
            utf8 = false;
            break;
        }
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) utf8 = false;
        i += n;
    }
    if (!ascii && utf8) name = platform::Utf8ToCp949(name);
    std::memset(info.szName, 0, sizeof info.szName);
    std::memcpy(info.szName, name.data(), std::min(name.size(), sizeof info.szName - 1));
}

// What the header list says about one video stream.
struct HeaderReader {
    const BYTE* data;
    size_t size;
    LONG wanted;
    LONG videosSeen = 0;
    bool found = false;
    uint32_t microSecPerFrame = 0;  // from the main header
    uint32_t totalFrames = 0;       // OpenDML's count over all RIFF parts
    AVISTREAMINFOA info{};
    bool sized = false;
    bool cut = false;  // a chunk runs past its list or the file

    // Walks the chunks of [begin, end); lists are entered.
    void Walk(size_t begin, size_t end, uint32_t listType) {
        size_t pos = begin;
        while (pos + 8 <= end) {
            const uint32_t id = U32(data + pos);
            const uint32_t len = U32(data + pos + 4);
            const size_t body = pos + 8;
            if (len > end - body) {  // cut short: what was read stands
                cut = true;
                return;
            }
            if (id == mmioFOURCC('L', 'I', 'S', 'T') && len >= 4) {
                const uint32_t type = U32(data + body);
                if (type == mmioFOURCC('s', 't', 'r', 'l')) Stream(body + 4, body + len);
                else Walk(body + 4, body + len, type);
            } else if (id == mmioFOURCC('a', 'v', 'i', 'h') && len >= 4 && listType == mmioFOURCC('h', 'd', 'r', 'l')) {
                microSecPerFrame = U32(data + body);
            } else if (id == mmioFOURCC('d', 'm', 'l', 'h') && len >= 4) {
                totalFrames = U32(data + body);
            }
            pos = body + len + (len & 1);
        }
    }

    // One stream list: its header, format and name.
    void Stream(size_t begin, size_t end) {
        AVISTREAMINFOA s{};
        bool video = false, ours = false;
        size_t pos = begin;
        while (pos + 8 <= end) {
            const uint32_t id = U32(data + pos);
            const uint32_t len = U32(data + pos + 4);
            const size_t body = pos + 8;
            if (len > end - body) {
                cut = true;
                break;
            }
            const BYTE* p = data + body;
            if (id == mmioFOURCC('s', 't', 'r', 'h') && len >= 48) {
                video = U32(p) == streamtypeVIDEO;
                if (!video) return;
                ours = videosSeen++ == wanted;
                if (!ours) return;
                s.fccType = streamtypeVIDEO;
                s.fccHandler = U32(p + 4);
                s.dwScale = U32(p + 20);
                s.dwRate = U32(p + 24);
                s.dwStart = U32(p + 28);
                s.dwLength = U32(p + 32);
                s.dwQuality = DWORD(-1);
            } else if (id == mmioFOURCC('s', 't', 'r', 'f') && ours && len >= 16) {
                // A BITMAPINFOHEADER; a negative height is a top-down picture.
                const LONG w = I32(p + 4);
                const LONG h = I32(p + 8);
                if (w > 0 && h != 0 && h != INT32_MIN) {
                    s.rcFrame = RECT{0, 0, w, h < 0 ? -h : h};
                    sized = true;
                }
            } else if (id == mmioFOURCC('s', 't', 'r', 'n') && ours) {
                SetName(s, std::string(reinterpret_cast<const char*>(p), len));
            }
            pos = body + len + (len & 1);
        }
        if (ours) {
            info = s;
            found = true;
        }
    }
};

// Reads the header list of a RIFF AVI file. Returns AVIERR_OK with *info
// filled, an AVIERR_ code for a broken or unfit AVI file, or 1 when the file
// is no RIFF AVI at all (another container: the module describes it).
constexpr HRESULT kNotRiffAvi = 1;

HRESULT ReadAviHeaders(const char* cp949Path, LONG number, AVISTREAMINFOA* info) {
    std::FILE* f = platform::OpenFile(cp949Path, "rb");
    if (!f) return AVIERR_FILEOPEN;
    BYTE head[12];
    const size_t got = std::fread(head, 1, sizeof head, f);
    if (got == 0 && std::ferror(f)) {  // a folder, or a file that cannot be read
        std::fclose(f);
        return AVIERR_FILEOPEN;
    }
    if (got < sizeof head || U32(head) != mmioFOURCC('R', 'I', 'F', 'F') ||
        U32(head + 8) != mmioFOURCC('A', 'V', 'I', ' ')) {
        std::fclose(f);
        return kNotRiffAvi;
    }
    // The header list comes first; anything else before it (JUNK) is
    // skipped.
    std::vector<BYTE> list;
    bool shortRead = false;
    for (int chunks = 0; chunks < 16; ++chunks) {
        BYTE chunk[12];
        if (std::fread(chunk, 1, 8, f) != 8) break;
        const uint32_t len = U32(chunk + 4);
        if (U32(chunk) == mmioFOURCC('L', 'I', 'S', 'T')) {
            if (len < 4 || std::fread(chunk + 8, 1, 4, f) != 4) break;
            if (U32(chunk + 8) == mmioFOURCC('h', 'd', 'r', 'l')) {
                if (len - 4 > kMaxHeaderList) break;
                list.resize(len - 4);
                const size_t read = std::fread(list.data(), 1, list.size(), f);
                shortRead = read < list.size();
                list.resize(read);
                break;
            }
            if (std::fseek(f, long(len - 4 + (len & 1)), SEEK_CUR) != 0) break;
        } else if (std::fseek(f, long(len + (len & 1)), SEEK_CUR) != 0) {
            break;
        }
    }
    std::fclose(f);
    if (list.empty()) return AVIERR_BADFORMAT;

    HeaderReader r{list.data(), list.size(), number};
    r.Walk(0, list.size(), mmioFOURCC('h', 'd', 'r', 'l'));
    // A file cut inside its headers is damaged rather than without video.
    if (!r.found) return r.cut || shortRead ? AVIERR_BADFORMAT : AVIERR_NODATA;
    if (!r.sized) return AVIERR_BADFORMAT;
    AVISTREAMINFOA& s = r.info;
    // The rate as the smallest fraction; without one the main header's frame
    // time, and without that 25 frames a second.
    if (s.dwRate == 0 || s.dwScale == 0) {
        s.dwRate = r.microSecPerFrame ? 1000000 : 25;
        s.dwScale = r.microSecPerFrame ? r.microSecPerFrame : 1;
    }
    const DWORD g = std::gcd(s.dwRate, s.dwScale);
    s.dwRate /= g;
    s.dwScale /= g;
    // A file in several RIFF parts (OpenDML) may count only its first part
    // in the stream header.
    if (number == 0 && r.videosSeen == 1 && r.totalFrames > s.dwLength) s.dwLength = r.totalFrames;
    s.dwStart = std::min<DWORD>(s.dwStart, INT32_MAX);
    s.dwLength = std::min<DWORD>(s.dwLength, INT32_MAX - s.dwStart);
    *info = s;
    return AVIERR_OK;
}

}  // namespace

struct AviStreamObject {
    ULONG refs = 1;
    std::string path;  // native
    LONG videoNumber = 0;
    AVISTREAMINFOA info{};
};

// The decoder is started by the first frame asked for; one that cannot
// start is not tried again.
struct AviGetFrameObject {
    AviStreamObject* stream = nullptr;
    void* decoder = nullptr;
    bool tried = false;

    ~AviGetFrameObject() {
        if (decoder) Module()->close(decoder);
    }

    const void* Get(LONG n) {
        const AVISTREAMINFOA& info = stream->info;
        if (n < LONG(info.dwStart) || int64_t(n) >= int64_t(info.dwStart) + info.dwLength) return nullptr;
        if (!tried) {
            tried = true;
            if (const platform::VideoModule* m = Module())
                decoder = m->open(stream->path.c_str(), stream->videoNumber, &info);
        }
        return decoder ? Module()->frame(decoder, n) : nullptr;
    }
};

void AVIFileInit() { ++g_initCount; }

void AVIFileExit() {
    if (g_initCount > 0) --g_initCount;
}

HRESULT AVIStreamOpenFromFileA(PAVISTREAM* ppavi, LPCSTR szFile, DWORD fccType, LONG lParam, UINT mode,
                               const CLSID* pclsidHandler) {
    if (!ppavi) return AVIERR_BADPARAM;
    *ppavi = nullptr;
    if (!szFile || lParam < 0 || pclsidHandler) return AVIERR_BADPARAM;
    if (fccType != streamtypeVIDEO) return AVIERR_UNSUPPORTED;
    // Read-only library: share flags pass, writing and creating do not.
    if ((mode & 3) != OF_READ || (mode & 0x1000)) return AVIERR_READONLY;

    AVISTREAMINFOA info{};
    const std::string path = platform::NativePath(szFile);
    HRESULT r = ReadAviHeaders(szFile, lParam, &info);
    if (r == kNotRiffAvi) {
        const platform::VideoModule* m = Module();
        r = m ? m->describe(path.c_str(), lParam, &info) : AVIERR_BADFORMAT;
        if (r == AVIERR_OK) SetName(info, std::string(info.szName, strnlen(info.szName, sizeof info.szName)));
    }
    if (r != AVIERR_OK) return r;
    auto s = new AviStreamObject;
    s->path = path;
    s->videoNumber = lParam;
    s->info = info;
    *ppavi = s;
    return AVIERR_OK;
}

ULONG AVIStreamRelease(PAVISTREAM pavi) {
    if (!pavi) return 0;
    const ULONG left = --pavi->refs;
    if (left == 0) delete pavi;
    return left;
}

HRESULT AVIStreamInfoA(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize) {
    if (!pavi) return AVIERR_BADHANDLE;
    if (!psi || lSize < 0) return AVIERR_BADPARAM;
    std::memcpy(psi, &pavi->info, std::min<size_t>(size_t(lSize), sizeof(AVISTREAMINFOA)));
    return AVIERR_OK;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted) {
    if (!pavi) return nullptr;
    const RECT& frame = pavi->info.rcFrame;
    // Only the format we give anyway can be asked for.
    if (lpbiWanted &&
        (lpbiWanted->biBitCount != 24 || lpbiWanted->biCompression != BI_RGB ||
         (lpbiWanted->biWidth != 0 && lpbiWanted->biWidth != frame.right) ||
         (lpbiWanted->biHeight != 0 && lpbiWanted->biHeight != frame.bottom)))
        return nullptr;
    auto g = new AviGetFrameObject;
    g->stream = pavi;
    ++pavi->refs;
    return g;
}

LPVOID AVIStreamGetFrame(PGETFRAME pg, LONG lPos) { return pg ? const_cast<void*>(pg->Get(lPos)) : nullptr; }

HRESULT AVIStreamGetFrameClose(PGETFRAME pg) {
    if (!pg) return AVIERR_BADHANDLE;
    AviStreamObject* s = pg->stream;
    delete pg;
    AVIStreamRelease(s);
    return AVIERR_OK;
}
