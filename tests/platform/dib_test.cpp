/*
 * Tests StretchDIBits of the platform GDI layer by drawing into memory contexts and reading every
 * pixel back. LoadBmp splits a BMP file into its header block and bits and loads a reference RGB
 * dump of the same picture. Canvas gives a context prefilled with kUntouched, so any pixel still
 * that colour was not written. The tests cover each pixel format at 1:1, source sub-rectangles,
 * doubling, a synthetic coordinate board, clipping against a surface context's origin and clip,
 * hand-written run-length streams ending at an unreadable page, and refused inputs. TakeDirty on
 * the surface is compared with the area actually drawn.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi.h"

namespace {

// Each case name maps to a name.bmp and a name.rgb file in this directory, which the
// SOBREL_TEST_DATA macro supplies at build time.
const std::string kBmpDir = std::string(SOBREL_TEST_DATA) + "/platform/bmp/";
// Fill colour of every canvas and surface; a pixel that still reads this after a draw counts as
// not written by it.
constexpr COLORREF kUntouched = 0x00ABCDEF;

// A file that cannot be opened reads as an empty vector, which LoadBmp's size check then reports.
std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A BMP file split the way a loader hands it to StretchDIBits: the info
// header with what follows it up to the bits, and the bits.
struct BmpFile {
    std::vector<BYTE> info;  // a fresh allocation, so the header is aligned
    std::vector<BYTE> bits;
    std::vector<COLORREF> expected;  // ImageMagick's decoding, top row first
    int width = 0, height = 0;
    // Set from a negative biHeight; bottom-up files have a positive one.
    bool topDown = false;

    // Reinterprets the header bytes in place, which is why info must start on an aligned
    // allocation rather than at an offset inside the file buffer.
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
    // Row-major with the top row first: for a picture 13 wide, (2, 1) is entry 1 * 13 + 2 = 15.
    COLORREF Expected(int x, int yFromTop) const { return expected[size_t(yFromTop) * width + x]; }
};

// On a missing or short file this adds a failure and returns with expected empty; every caller
// asserts on that before drawing.
BmpFile LoadBmp(const std::string& name) {
    BmpFile f;
    const std::vector<BYTE> file = ReadAll(kBmpDir + name + ".bmp");
    // 54 bytes is the 14-byte file header plus a 40-byte info header, the least a usable file can
    // hold.
    if (file.size() < 54) {
        ADD_FAILURE() << "cannot read " << name;
        return f;
    }
    BITMAPFILEHEADER fh;
    std::memcpy(&fh, file.data(), sizeof fh);
    // The info block runs from the end of the file header to bfOffBits, so it carries the colour
    // table or bit-field masks that StretchDIBits reads after the header.
    f.info.assign(file.begin() + sizeof fh, file.begin() + fh.bfOffBits);
    f.bits.assign(file.begin() + fh.bfOffBits, file.end());
    BITMAPINFOHEADER ih;
    std::memcpy(&ih, f.info.data(), sizeof ih);
    f.width = ih.biWidth;
    // A top-down file stores a negative height: biHeight -7 gives height 7 with topDown true.
    f.height = ih.biHeight < 0 ? -ih.biHeight : ih.biHeight;
    f.topDown = ih.biHeight < 0;
    const std::vector<BYTE> rgb = ReadAll(kBmpDir + name + ".rgb");
    // The dump holds three bytes per pixel, in red, green, blue order as RGB takes them.
    EXPECT_EQ(rgb.size(), size_t(f.width) * f.height * 3) << name;
    // Only whole triples are used, so a dump with trailing bytes cannot index past its end.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) f.expected.push_back(RGB(rgb[i], rgb[i + 1], rgb[i + 2]));
    return f;
}

// A memory context with its own bitmap, filled with kUntouched.
struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    Canvas(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, w, h);
        SelectObject(dc, bitmap);
        FillSolidRect(dc, {0, 0, w, h}, kUntouched);
        // Clears the dirty rectangle the fill left, so a later TakeDirty reports only what the
        // draw under test touched.
        dc->surface->TakeDirty();
    }
    ~Canvas() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // Copying is removed because each Canvas deletes its own context and bitmap.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

// Six hex digits, so kUntouched prints as ABCDEF.
std::string Hex(COLORREF c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", c);
    return buf;
}

// --- every pixel format against ImageMagick ------------------------------

class BmpFormat : public testing::TestWithParam<const char*> {};

TEST_P(BmpFormat, WholePictureMatchesReferenceDecoder) {
    const BmpFile f = LoadBmp(GetParam());
    ASSERT_FALSE(f.expected.empty());
    Canvas c(f.width, f.height);
    // The return value checked is the number of source scan lines drawn, here the whole height.
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, f.width, f.height, 0, 0, f.width, f.height, f.bits.data(), f.Info(),
                            DIB_RGB_COLORS, SRCCOPY),
              f.height);
    // Every mismatch is counted but only the first five are reported, so a wholly wrong decode
    // stays readable.
    int wrong = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (c.At(x, y) != f.Expected(x, y) && ++wrong <= 5)
                ADD_FAILURE() << "(" << x << ", " << y << ") drew " << Hex(c.At(x, y)) << ", expected "
                              << Hex(f.Expected(x, y));
    EXPECT_EQ(wrong, 0);
    // The dirty rectangle must be exactly the picture's size, neither smaller nor padded.
    RECT d = c.dc->surface->TakeDirty();
    EXPECT_EQ(d.right - d.left, f.width);
    EXPECT_EQ(d.bottom - d.top, f.height);
}

// Source rectangle 7 x 4 at DIB (3, 2) drawn at (5, 6): ySrc counts from the
// bottom row of a bottom-up DIB and from the top row of a top-down one.
TEST_P(BmpFormat, SubRectangleLandsAtDestination) {
    const BmpFile f = LoadBmp(GetParam());
    ASSERT_FALSE(f.expected.empty());
    const int xSrc = 3, ySrc = 2, w = 7, h = 4, xDest = 5, yDest = 6;
    Canvas c(20, 12);
    EXPECT_EQ(StretchDIBits(c.dc, xDest, yDest, w, h, xSrc, ySrc, w, h, f.bits.data(), f.Info(), DIB_RGB_COLORS,
                            SRCCOPY),
              h);
    // For a bottom-up picture 7 rows high, ySrc 2 and h 4 give topRow 7 - 2 - 4 = 1, so rows 1 to
    // 4 from the top are drawn; a top-down one starts at row 2.
    const int topRow = f.topDown ? ySrc : f.height - ySrc - h;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= xDest && x < xDest + w && y >= yDest && y < yDest + h;
            // Maps a canvas pixel back into the picture by undoing the destination offset and
            // adding the source offset.
            const COLORREF want = inside ? f.Expected(xSrc + x - xDest, topRow + y - yDest) : kUntouched;
            ASSERT_EQ(c.At(x, y), want) << "(" << x << ", " << y << ")";
        }
}

TEST_P(BmpFormat, DoubleSizeRepeatsEachPixel) {
    const BmpFile f = LoadBmp(GetParam());
    ASSERT_FALSE(f.expected.empty());
    Canvas c(2 * f.width, 2 * f.height);
    // Still returns f.height: the count is of source lines, not of the doubled destination lines.
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 2 * f.width, 2 * f.height, 0, 0, f.width, f.height, f.bits.data(),
                            f.Info(), DIB_RGB_COLORS, SRCCOPY),
              f.height);
    // Pixel (5, 3) of the doubled picture must equal picture pixel (2, 1).
    for (int y = 0; y < 2 * f.height; ++y)
        for (int x = 0; x < 2 * f.width; ++x)
            ASSERT_EQ(c.At(x, y), f.Expected(x / 2, y / 2)) << "(" << x << ", " << y << ")";
}

// The last argument names each instantiation after its file, so a failure shows which format
// broke.
INSTANTIATE_TEST_SUITE_P(
    Dib, BmpFormat,
    testing::Values("bpp1", "bpp4", "bpp4_clrused0", "bpp8", "bpp8_short_table", "rgb555", "bitfields565",
                    "bitfields565_v5", "bpp24", "bpp32", "bitfields32_rgbx", "bitfields32_v5", "rle8", "rle8_im",
                    "rle4", "topdown_bpp1", "topdown_bpp8", "topdown_bpp24"),
    [](const testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

// --- source rectangles of the 640 x 600 board -----------------------------

// A bottom-up 24-bit board whose every pixel is (row << 10) | column as a
// COLORREF, row counted from the top.
struct Board {
    static constexpr int kWidth = 640, kHeight = 600;
    BITMAPINFO info{};
    std::vector<BYTE> bits;
    Board() {
        // Positive height makes the board bottom-up; the trailing zeros leave image size,
        // resolution and colour counts unset.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        // A row is 640 * 3 = 1920 bytes, already a multiple of four, so no row padding is needed.
        bits.resize(size_t(kWidth) * 3 * kHeight);
        for (int m = 0; m < kHeight; ++m)
            for (int x = 0; x < kWidth; ++x) {
                // Memory row m is the board's row kHeight - 1 - m from the top, so memory row 0
                // holds row 599.
                const COLORREF c = Code(x, kHeight - 1 - m);
                BYTE* p = &bits[(size_t(m) * kWidth + x) * 3];
                // DIB pixels are stored blue, green, red.
                p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
            }
    }
    // Columns stay below 1024 and so fit in the low 10 bits; row 599, column 639 gives 599 << 10 |
    // 639, and every pixel's colour differs.
    static COLORREF Code(int column, int rowFromTop) { return COLORREF(rowFromTop) << 10 | COLORREF(column); }
};

TEST(Dib, BoardPiecesComeFromTheRowsUnderThem) {
    // Built once and shared by all cases, since its bits are never changed.
    static const Board board;
    struct Case {
        const char* what;
        int xDest, yDest, width, height;  // where the piece goes
        int left, top;                    // the board pixels it shows, from the top-left
    };
    const Case cases[] = {
        {"volume bar background", 173, 427, 296, 62, 173, 427},
        {"button at its own origin", 0, 0, 60, 40, 520, 480},
        {"lyric strip", 0, 30, 427, 33, 106, 354},
        {"lyric area", 0, 0, 427, 61, 106, 354},
        {"bottom rows", 0, 0, 640, 1, 0, 599},
        {"top row", 0, 0, 640, 1, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << k.what);
        Canvas c(640, 600);
        // ySrc counts from the bottom of the board: for the first case 600 - 427 - 62 = 111.
        const int ySrc = Board::kHeight - k.top - k.height;
        if (i == 0) {
            EXPECT_EQ(ySrc, 111);
        }
        EXPECT_EQ(StretchDIBits(c.dc, k.xDest, k.yDest, k.width, k.height, k.left, ySrc, k.width, k.height,
                                board.bits.data(), &board.info, DIB_RGB_COLORS, SRCCOPY),
                  k.height);
        // Checks from one row above to one row below the piece, clamped to the canvas, so a piece
        // drawn a row off is caught.
        for (int y = std::max(k.yDest - 1, 0); y < std::min(k.yDest + k.height + 1, 600); ++y)
            for (int x = 0; x < 640; ++x) {
                const bool inside = x >= k.xDest && x < k.xDest + k.width && y >= k.yDest && y < k.yDest + k.height;
                const COLORREF want = inside ? Board::Code(k.left + x - k.xDest, k.top + y - k.yDest) : kUntouched;
                ASSERT_EQ(c.At(x, y), want) << "(" << x << ", " << y << ")";
            }
    }
}

// --- clipping ---------------------------------------------------------------

TEST(Dib, ClipsToTheContextAndToTheSource) {
    const char* const names[] = {"bpp24", "rle8"};
    struct Case {
        int xDest, yDest, xSrc, ySrc;
        POINT origin;
        RECT clip;  // surface coordinates
    };
    // The surface is 16 x 10; the whole 13 x 7 picture is drawn each time.
    const Case cases[] = {
        {-3, -2, 0, 0, {0, 0}, {0, 0, 16, 10}},   // off the top-left
        {8, 5, 0, 0, {0, 0}, {0, 0, 16, 10}},     // off the bottom-right
        {0, 0, 0, 0, {4, 3}, {6, 4, 12, 8}},      // a window-like context
        {-2, -1, 0, 0, {4, 3}, {4, 3, 16, 10}},   // negative coordinates inside a context
        {0, 0, -2, -3, {0, 0}, {0, 0, 16, 10}},   // source starts left of and below the DIB
        {0, 0, 5, 4, {0, 0}, {0, 0, 16, 10}},     // source runs past the right and top
        {20, 0, 0, 0, {0, 0}, {0, 0, 16, 10}},    // entirely outside
    };
    for (const char* name : names) {
        const BmpFile f = LoadBmp(name);
        ASSERT_FALSE(f.expected.empty());
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& k = cases[i];
            SCOPED_TRACE(testing::Message() << name << " case " << i);
            // A fresh 16 x 10 surface per case, filled with kUntouched and its dirty rectangle
            // cleared.
            platform::Surface s(16, 10, kUntouched);
            s.TakeDirty();
            // The context adds origin to logical coordinates and limits drawing to clip, which is
            // in surface coordinates.
            HDC dc = platform::CreateSurfaceDC(&s, k.origin, k.clip);
            EXPECT_EQ(StretchDIBits(dc, k.xDest, k.yDest, f.width, f.height, k.xSrc, k.ySrc, f.width, f.height,
                                    f.bits.data(), f.Info(), DIB_RGB_COLORS, SRCCOPY),
                      f.height);
            DeleteDC(dc);
            // Starts inverted so it stays empty until the first pixel that should be drawn widens
            // it.
            RECT drawn{16, 10, 0, 0};
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 16; ++x) {
                    // Offset of surface pixel (x, y) within the destination rectangle once the
                    // context origin is taken off.
                    const int dx = x - k.origin.x - k.xDest, dy = y - k.origin.y - k.yDest;  // in the rectangle
                    // sTop reduces to dy - ySrc for a bottom-up picture drawn at full height: with
                    // ySrc -3, rectangle rows 0 to 3 show picture rows 3 to 6 and rows 4 to 6 lie
                    // below the DIB and stay untouched.
                    const int sx = k.xSrc + dx, sTop = f.height - k.ySrc - f.height + dy;  // source, from the top
                    // A pixel is drawn only where the rectangle, the clip and the source picture
                    // all overlap.
                    const bool inside = dx >= 0 && dx < f.width && dy >= 0 && dy < f.height && x >= k.clip.left &&
                                        x < k.clip.right && y >= k.clip.top && y < k.clip.bottom && sx >= 0 &&
                                        sx < f.width && sTop >= 0 && sTop < f.height;
                    ASSERT_EQ(s.At(x, y), inside ? f.Expected(sx, sTop) : kUntouched) << "(" << x << ", " << y << ")";
                    if (inside)
                        drawn = {std::min<LONG>(drawn.left, x), std::min<LONG>(drawn.top, y),
                                 std::max<LONG>(drawn.right, x + 1), std::max<LONG>(drawn.bottom, y + 1)};
                }
            const RECT dirty = s.TakeDirty();
            // The case entirely outside draws nothing, and its dirty rectangle must then be empty
            // too.
            if (platform::IsRectEmpty(drawn)) {
                EXPECT_TRUE(platform::IsRectEmpty(dirty));
            } else {
                EXPECT_EQ(dirty.left, drawn.left);
                EXPECT_EQ(dirty.top, drawn.top);
                EXPECT_EQ(dirty.right, drawn.right);
                EXPECT_EQ(dirty.bottom, drawn.bottom);
            }
        }
    }
}

// --- run-length streams -------------------------------------------------------

// Run-length data placed flush against an unreadable page, so that reading
// one byte past the stated size faults.
class GuardedBytes {
public:
    // Maps two pages and makes the second inaccessible; the bytes are copied to end exactly at the
    // boundary, so any read past them faults. Data must be smaller than one page.
    explicit GuardedBytes(const std::vector<BYTE>& data) {
        page_ = size_t(sysconf(_SC_PAGESIZE));
        base_ = static_cast<BYTE*>(mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(base_, MAP_FAILED);
        mprotect(base_ + page_, page_, PROT_NONE);
        // An empty stream points at the start of the guard page, so even a first read faults.
        data_ = base_ + page_ - data.size();
        if (!data.empty()) std::memcpy(data_, data.data(), data.size());
    }
    // Both pages are unmapped together, the guard included.
    ~GuardedBytes() { munmap(base_, 2 * page_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    const BYTE* data() const { return data_; }

private:
    size_t page_ = 0;
    BYTE* base_ = nullptr;
    BYTE* data_ = nullptr;
};

// Palette entry i of the small run-length pictures.
constexpr COLORREF Ink(int i) { return RGB(BYTE(i * 16 + 1), BYTE(255 - i), BYTE(i * 3)); }

struct RleCase {
    const char* what;
    DWORD compression;
    // Handed to StretchDIBits as-is; its length becomes biSizeImage.
    std::vector<BYTE> stream;
    const char* rows[3];  // top row first; digit = palette index, '.' = untouched
};

TEST(Dib, RunLengthStreamsDrawOnlyWhatTheyDefine) {
    // First case traced: runs 2 of index 1 and 2 of index 2 fill the bottom row 1122, 0 0 ends the
    // line, a run of 4 of index 3 fills the middle row, 0 0 again, then 1 of 4 and 3 of 5 fill the
    // top row before 0 1 ends the bitmap. In the delta case, 0 2 2 1 moves two right and one row
    // up, so the next pixel lands in the middle row's last column.
    const RleCase cases[] = {
        {"encoded runs and end of bitmap", BI_RLE8, {2, 1, 2, 2, 0, 0, 4, 3, 0, 0, 1, 4, 3, 5, 0, 1},
         {"4555", "3333", "1122"}},
        {"absolute run with padding", BI_RLE8, {0, 3, 1, 2, 3, 0, 1, 4, 0, 1}, {"....", "....", "1234"}},
        {"delta skips pixels", BI_RLE8, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, {"....", "...2", "1..."}},
        {"early end of line", BI_RLE8, {1, 1, 0, 0, 2, 2, 0, 0, 1, 3}, {"3...", "22..", "1..."}},
        {"early end of bitmap", BI_RLE8, {3, 7, 0, 1, 4, 9}, {"....", "....", "777."}},
        {"run past the row end is cut, not wrapped", BI_RLE8, {255, 6, 1, 7, 0, 0, 1, 7, 0, 1},
         {"....", "7...", "6666"}},
        {"no end of bitmap", BI_RLE8, {2, 8}, {"....", "....", "88.."}},
        {"lines past the top", BI_RLE8, {0, 0, 0, 0, 0, 0, 0, 0, 1, 5, 0, 0, 1, 5}, {"....", "....", "...."}},
        {"delta past the top", BI_RLE8, {0, 2, 0, 9, 1, 5}, {"....", "....", "...."}},
        {"huge deltas stay in the row", BI_RLE8, {0, 2, 255, 0, 0, 2, 255, 0, 1, 5, 0, 0, 1, 6},
         {"....", "6...", "...."}},
        {"truncated command", BI_RLE8, {1, 3, 2}, {"....", "....", "3..."}},
        {"truncated delta", BI_RLE8, {1, 3, 0, 2, 1}, {"....", "....", "3..."}},
        {"truncated absolute run", BI_RLE8, {1, 3, 0, 4, 1, 2, 3}, {"....", "....", "3..."}},
        {"absolute run ends exactly at the end", BI_RLE8, {0, 3, 1, 2, 3}, {"....", "....", "123."}},
        {"empty stream", BI_RLE8, {}, {"....", "....", "...."}},
        {"nibble runs alternate", BI_RLE4, {3, 0x12, 0, 0, 4, 0x34, 0, 1}, {"....", "3434", "121."}},
        {"nibble absolute run, odd", BI_RLE4, {0, 3, 0x56, 0x70, 0, 0, 1, 0x90, 0, 1},
         {"....", "9...", "567."}},
        {"nibble absolute run, word padding", BI_RLE4, {0, 4, 0x12, 0x34, 1, 0x50, 0, 1},
         {"....", "....", "1234"}},
        {"nibble absolute run, byte padding", BI_RLE4, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 1, 0x60, 0, 1},
         {"....", "6...", "1234"}},
        {"nibble run past the row end", BI_RLE4, {9, 0x12, 0, 1}, {"....", "....", "1212"}},
        {"truncated nibble absolute run", BI_RLE4, {1, 0x20, 0, 5, 0x12, 0x34}, {"....", "....", "2..."}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const RleCase& k = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << k.what);
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[16];
        } info{};
        // RLE4 packs two palette indices per run byte, high nibble first, and alternates them
        // along the run.
        const bool four = k.compression == BI_RLE4;
        // A 4 x 3 bottom-up picture whose biSizeImage is the stream length, with 16 palette
        // entries in use.
        info.header = {sizeof(BITMAPINFOHEADER), 4, 3, 1, WORD(four ? 4 : 8), k.compression, DWORD(k.stream.size()),
                       0, 0, 16, 0};
        // RGBQUAD holds blue, green, red and a reserved byte, in that order.
        for (int c = 0; c < 16; ++c) info.colours[c] = {GetBValue(Ink(c)), GetGValue(Ink(c)), GetRValue(Ink(c)), 0};
        const GuardedBytes bytes(k.stream);
        Canvas canvas(4, 3);
        const int lines = StretchDIBits(canvas.dc, 0, 0, 4, 3, 0, 0, 4, 3, bytes.data(),
                                        reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
        // An empty stream means biSizeImage 0, which is refused as the RLE8 without a size case
        // below is.
        if (k.stream.empty()) {
            EXPECT_EQ(lines, 0);  // no size, no data
        } else {
            EXPECT_EQ(lines, 3);
        }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // Rows are written top first, so row 0 of the case is canvas row 0.
                const char ch = k.rows[y][x];
                EXPECT_EQ(canvas.At(x, y), ch == '.' ? kUntouched : Ink(ch - '0')) << "(" << x << ", " << y << ")";
            }
    }
}

// --- refusals -----------------------------------------------------------------

TEST(Dib, RefusesWhatItCannotDraw) {
    const BmpFile f = LoadBmp("bpp24");
    ASSERT_FALSE(f.expected.empty());
    BITMAPINFOHEADER good;
    std::memcpy(&good, f.info.data(), sizeof good);
    struct Case {
        const char* what;
        void (*change)(BITMAPINFOHEADER&);
        int destWidth, destHeight, srcWidth, srcHeight;
        UINT usage;
        DWORD rop;
    };
    // Leaves the header valid, so only the call's arguments make that case wrong.
    auto keep = [](BITMAPINFOHEADER&) {};
    // Usage 1 is the value of DIB_PAL_COLORS, which these tests expect to be refused.
    const Case cases[] = {
        {"palette indices", keep, 13, 7, 13, 7, 1, SRCCOPY},
        {"other raster operation", keep, 13, 7, 13, 7, DIB_RGB_COLORS, 0x00EE0086},
        {"zero destination width", keep, 0, 7, 13, 7, DIB_RGB_COLORS, SRCCOPY},
        {"negative destination height", keep, 13, -7, 13, 7, DIB_RGB_COLORS, SRCCOPY},
        {"zero source width", keep, 13, 7, 0, 7, DIB_RGB_COLORS, SRCCOPY},
        {"negative source height", keep, 13, 7, 13, -7, DIB_RGB_COLORS, SRCCOPY},
        {"bit count 2", [](BITMAPINFOHEADER& h) { h.biBitCount = 2; }, 13, 7, 13, 7, DIB_RGB_COLORS, SRCCOPY},
        {"bit count 0", [](BITMAPINFOHEADER& h) { h.biBitCount = 0; }, 13, 7, 13, 7, DIB_RGB_COLORS, SRCCOPY},
        {"JPEG compression", [](BITMAPINFOHEADER& h) { h.biCompression = 4; }, 13, 7, 13, 7, DIB_RGB_COLORS, SRCCOPY},
        {"bit fields at 24 bits", [](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; }, 13, 7, 13, 7,
         DIB_RGB_COLORS, SRCCOPY},
        {"RLE8 at 24 bits", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }, 13, 7, 13, 7, DIB_RGB_COLORS,
         SRCCOPY},
        {"RLE4 at 8 bits",
         [](BITMAPINFOHEADER& h) {
             h.biCompression = BI_RLE4;
             h.biBitCount = 8;
         },
         13, 7, 13, 7, DIB_RGB_COLORS, SRCCOPY},
        {"top-down RLE8",
         [](BITMAPINFOHEADER& h) {
             h.biCompression = BI_RLE8;
             h.biBitCount = 8;
             h.biHeight = -7;
         },
         13, 7, 13, 7, DIB_RGB_COLORS, SRCCOPY},
        {"RLE8 without a size",
         [](BITMAPINFOHEADER& h) {
             h.biCompression = BI_RLE8;
             h.biBitCount = 8;
             h.biSizeImage = 0;
         },
         13, 7, 13, 7, DIB_RGB_COLORS, SRCCOPY},
        {"core header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }, 13, 7, 13, 7, DIB_RGB_COLORS, SRCCOPY},
        {"zero width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }, 13, 7, 13, 7, DIB_RGB_COLORS, SRCCOPY},
        {"zero height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }, 13, 7, 13, 7, DIB_RGB_COLORS, SRCCOPY},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << k.what);
        // Zero-filled and 1024 bytes long, so a colour table read after any of the changed headers
        // stays inside the buffer.
        std::vector<BYTE> info(1024, 0);  // room for any colour table it might look at
        BITMAPINFOHEADER h = good;
        k.change(h);
        std::memcpy(info.data(), &h, sizeof h);
        Canvas c(13, 7);
        EXPECT_EQ(StretchDIBits(c.dc, 0, 0, k.destWidth, k.destHeight, 0, 0, k.srcWidth, k.srcHeight, f.bits.data(),
                                reinterpret_cast<const BITMAPINFO*>(info.data()), k.usage, k.rop),
                  0);
        // A refused call must leave every pixel untouched, not just return 0.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) ASSERT_EQ(c.At(x, y), kUntouched) << "(" << x << ", " << y << ")";
    }
    Canvas c(13, 7);
    // Null bits, a null header and a null context are each refused with 0.
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 13, 7, 0, 0, 13, 7, nullptr, f.Info(), DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 13, 7, 0, 0, 13, 7, f.bits.data(), nullptr, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(nullptr, 0, 0, 13, 7, 0, 0, 13, 7, f.bits.data(), f.Info(), DIB_RGB_COLORS, SRCCOPY), 0);
}

}  // namespace
