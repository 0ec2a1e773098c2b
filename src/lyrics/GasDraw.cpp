// Drawing of the lyric area: the title page, lyric lines over the board
// picture, and the colouring of sung syllables.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "lyrics/GasLyrics.h"

namespace {

constexpr UINT kTitleFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;  // 0x25
constexpr int kCreditHeight = 15;  // bottom strip of a one-line title page
// Tops of the three credit lines in the block that drawCreditBlock puts at the top right.
const int kCreditTop[3] = {6, 22, 38};

}  // namespace

CGasLyrics::~CGasLyrics() {
    Reset();
    m_fontLyric.DeleteObject();
    m_fontTitle.DeleteObject();
    m_fontCredit.DeleteObject();
    m_dcPicture.DeleteDC();
    m_bmpPicture.DeleteObject();
    m_dcMask.DeleteDC();
    m_bmpMask.DeleteObject();
    m_dcShown.DeleteDC();
    m_bmpShown.DeleteObject();
}

void CGasLyrics::Init(LyricsOwner* owner, const RECT& area, const void* boardBits, const BITMAPINFO* boardInfo) {
    assert(owner && "the lyrics need a window to draw on");
    assert(area.right - area.left == AREA_WIDTH && area.bottom - area.top == AREA_HEIGHT);
    // A DC that already exists means Init ran before; its GDI objects are deleted before new ones
    // replace them.
    if (m_dcPicture.GetSafeHdc()) {  // a second Init starts over
        m_dcPicture.DeleteDC();
        m_dcMask.DeleteDC();
        m_bmpPicture.DeleteObject();
        m_bmpMask.DeleteObject();
        m_dcShown.DeleteDC();
        m_bmpShown.DeleteObject();
        m_fontLyric.DeleteObject();
        m_fontTitle.DeleteObject();
        m_fontCredit.DeleteObject();
    }
    m_pOwner = owner;
    m_rcArea = area;

    // The window's DC is borrowed only to make the offscreen DCs and bitmaps compatible with it,
    // and it is released before anything is drawn.
    CDC window;
    HDC hdc = owner->GetWindowDC();
    window.Attach(hdc);
    m_dcPicture.CreateCompatibleDC(&window);
    m_dcMask.CreateCompatibleDC(&window);
    m_bmpPicture.CreateCompatibleBitmap(&window, AREA_WIDTH, AREA_HEIGHT);
    m_bmpMask.CreateCompatibleBitmap(&window, AREA_WIDTH, AREA_HEIGHT);
    m_dcShown.CreateCompatibleDC(&window);
    m_bmpShown.CreateCompatibleBitmap(&window, AREA_WIDTH, AREA_HEIGHT);
    window.Detach();
    owner->ReleaseDC(hdc);
    // Each bitmap is selected into its DC, and then the picture and mask DCs both get the lyric
    // font, since DrawLine writes the same text into both.
    m_dcMask.SelectObject(&m_bmpMask);
    m_dcPicture.SelectObject(&m_bmpPicture);
    m_dcShown.SelectObject(&m_bmpShown);

    GasLayout::CreateFonts(m_fontLyric, m_fontTitle, m_fontCredit);
    m_dcPicture.SelectObject(&m_fontLyric);
    m_dcMask.SelectObject(&m_fontLyric);

    m_pBoardInfo = boardInfo;
    m_pBoardBits = boardBits;
    // m_pOwner must already be set at this point, because ClearRow does nothing without it.
    ClearRow(0);
    ClearRow(1);
    // The window shows the board there until the first copy.
    ::BitBlt(m_dcShown, 0, 0, AREA_WIDTH, AREA_HEIGHT, m_dcPicture, 0, 0, SRCCOPY);
}

// m_dcShown keeps a copy of what was last put on the window, so Repaint can redraw the area
// without drawing the lyrics again.
void CGasLyrics::CopyToWindow(int x, int y, int width, int height) {
    if (!m_pOwner) return;
    ::BitBlt(m_dcShown, x, y, width, height, m_dcPicture, x, y, SRCCOPY);
    HDC hdc = m_pOwner->GetWindowDC();
    ::BitBlt(hdc, m_rcArea.left + x, m_rcArea.top + y, width, height, m_dcPicture, x, y, SRCCOPY);
    m_pOwner->ReleaseDC(hdc);
}

void CGasLyrics::Repaint() {
    if (!m_pOwner) return;
    HDC hdc = m_pOwner->GetWindowDC();
    ::BitBlt(hdc, m_rcArea.left, m_rcArea.top, AREA_WIDTH, AREA_HEIGHT, m_dcShown, 0, 0, SRCCOPY);
    m_pOwner->ReleaseDC(hdc);
}

void CGasLyrics::ClearRow(int row) {
    if (!m_pOwner || row < 0 || row > 1) return;
    m_rowLine[row] = -1;
    // Row 1's strip also covers the area's last pixel row.
    const int h = row == 0 ? ROW_HEIGHT : ROW_HEIGHT + 3;
    const int y = ROW_HEIGHT * row;
    const int top = m_rcArea.top + y;
    // Where the board does not reach (a board smaller than the window) the
    // strip stays black.
    m_dcPicture.FillSolidRect(0, y, AREA_WIDTH, h, 0);
    if (!m_pBoardInfo || !m_pBoardBits) return;
    const BITMAPINFOHEADER& bh = m_pBoardInfo->bmiHeader;
    const int boardW = bh.biWidth;
    const int boardH = std::abs(bh.biHeight);
    // The strip's rows and columns of the board, counted from its top-left
    // corner, whatever its height and row order.
    const int x0 = std::max<int>(m_rcArea.left, 0), x1 = std::min<int>(m_rcArea.left + AREA_WIDTH, boardW);
    const int y0 = std::max(top, 0), y1 = std::min(top + h, boardH);
    if (x1 <= x0 || y1 <= y0) return;
    // A positive biHeight means a bottom-up DIB, whose source rows are counted from the bottom.
    // For a board 480 rows high and a strip covering rows 100 to 130, srcY is 480 - 130 = 350; a
    // top-down board starts at y0.
    const int srcY = bh.biHeight > 0 ? boardH - y1 : y0;
    ::StretchDIBits(m_dcPicture, x0 - m_rcArea.left, y + (y0 - top), x1 - x0, y1 - y0, x0, srcY, x1 - x0, y1 - y0,
                    m_pBoardBits, m_pBoardInfo, DIB_RGB_COLORS, SRCCOPY);
}

void CGasLyrics::ClearPage() {
    if (!m_pOwner) return;
    ClearRow(0);
    ClearRow(1);
    CopyToWindow(0, 0, AREA_WIDTH, AREA_HEIGHT);
}

void CGasLyrics::DrawLine(int line, int row) {
    // A call before Init, an out-of-range line or a row already marked used leaves the row as it
    // is; otherwise this call marks the row used.
    if (!m_pOwner || row < 0 || row >= 2 || m_rowUsed[row] || line < 0 || line >= m_lineCount) return;
    const int y = ROW_HEIGHT * row;
    m_dcPicture.SetBkMode(TRANSPARENT);
    m_dcMask.SetBkMode(TRANSPARENT);
    m_dcPicture.SetTextColor(TEXT_COLOR);
    m_dcMask.SetTextColor(TEXT_COLOR);
    // The mask row is cleared to black, and each syllable is then drawn into it in the same colour
    // and place as in the picture, so that MarkSungPixel can later tell the text's pixels from the
    // board's.
    m_dcMask.FillSolidRect(0, y, AREA_WIDTH, ROW_HEIGHT, 0);
    ClearRow(row);
    // A line's syllables run until the first entry that IsSyllable rejects; each is drawn from its
    // own x, and the row's top is recorded as its y.
    for (SyllableEntry* e = m_syllables[line]; IsSyllable(*e); ++e) {
        const COLORREF color = e->highlight ? HIGHLIGHT_COLOR : TEXT_COLOR;
        m_dcPicture.SetTextColor(color);
        m_dcMask.SetTextColor(color);
        CRect rc(e->x, y, AREA_WIDTH, y + ROW_HEIGHT);
        m_dcMask.DrawText(m_lines[line] + e->start, e->length, rc, DT_LEFT | DT_TOP);
        rc = CRect(e->x, y, AREA_WIDTH, y + ROW_HEIGHT);
        m_dcPicture.DrawText(m_lines[line] + e->start, e->length, rc, DT_LEFT | DT_TOP);
        e->y = y;
    }
    CopyToWindow(0, y, AREA_WIDTH, ROW_HEIGHT);
    m_rowUsed[row] = 1;
    m_rowLine[row] = line;
}

void CGasLyrics::MarkSungPixel(int x, int y) {
    if (x < 0 || y < 0 || x >= AREA_WIDTH || y >= AREA_HEIGHT) return;
    const int scale = platform::ContextScale(m_dcPicture);
    // Only pixels where the mask is not black are recoloured, by ANDing the picture's colour with
    // SUNG_MASK; the board around the letters keeps its colours.
    if (scale == 1) {
        const COLORREF c = m_dcPicture.GetPixel(x, y);
        if (m_dcMask.GetPixel(x, y) != 0) m_dcPicture.SetPixel(x, y, c & SUNG_MASK);
        return;
    }
    // On a high-density window the pixel is a block of device pixels, each
    // recoloured on its own, so that the text keeps its finer edges.
    for (int j = 0; j < scale; ++j)
        for (int i = 0; i < scale; ++i) {
            const COLORREF c = platform::GetDevicePixel(m_dcPicture, x, y, i, j);
            if (platform::GetDevicePixel(m_dcMask, x, y, i, j) != 0)
                platform::SetDevicePixel(m_dcPicture, x, y, i, j, c & SUNG_MASK);
        }
}

void CGasLyrics::DrawTitle() {
    if (!m_pOwner) return;
    const int W = AREA_WIDTH, H = AREA_HEIGHT;
    ClearRow(0);
    ClearRow(1);
    CFont* kept = m_dcPicture.SelectObject(&m_fontTitle);
    m_dcPicture.SetBkMode(TRANSPARENT);
    m_dcPicture.SetTextColor(TITLE_COLOR);

    const char* title1 = m_lines[2];
    const char* title2 = m_lines[3];
    const char* credits[3] = {m_lines[5], m_lines[6], m_lines[7]};
    const bool twoLines = title2[0] != 0;

    int t = m_dcPicture.GetTextExtent(title1, int(std::strlen(title1))).cx;
    if (twoLines) t = std::max<int>(t, m_dcPicture.GetTextExtent(title2, int(std::strlen(title2))).cx);
    m_dcPicture.SelectObject(&m_fontCredit);
    int c = 0;
    for (const char* line : credits) c = std::max<int>(c, m_dcPicture.GetTextExtent(line, int(std::strlen(line))).cx);
    // room is the space to the right of a centred title. For a width of 400 and a title 200 wide,
    // the title ends at 200 - 100 + 200 = 300, which leaves 100.
    const int room = W - (W / 2 - t / 2 + t);
    // The credit block with its gap to the frame.
    const int block = c + CREDIT_MARGIN;

    auto drawCreditBlock = [&] {
        m_dcPicture.SelectObject(&m_fontCredit);
        for (int i = 0; i < 3; ++i) m_dcPicture.TextOut(W - block, kCreditTop[i], credits[i], int(std::strlen(credits[i])));
    };

    if (!twoLines) {
        m_dcPicture.SelectObject(&m_fontTitle);
        // When the credit block does not fit beside the centred title, the title is centred above
        // a bottom strip of kCreditHeight, and the credits are joined on one centred line in that
        // strip; snprintf cuts the joined text to the buffer.
        if (room < block) {
            CRect rc(0, 0, W, H - kCreditHeight);
            m_dcPicture.DrawText(title1, -1, rc, kTitleFormat);
            char joined[3 * LINE_BYTES + 8];
            std::snprintf(joined, sizeof joined, "%s  %s  %s", credits[0], credits[1], credits[2]);
            m_dcPicture.SelectObject(&m_fontCredit);
            rc = CRect(0, H - kCreditHeight, W, H);
            m_dcPicture.DrawText(joined, -1, rc, DT_CENTER);
        } else {
            CRect rc(0, 0, W, H);
            m_dcPicture.DrawText(title1, -1, rc, kTitleFormat);
            drawCreditBlock();
        }
    } else {
        drawCreditBlock();
        m_dcPicture.SelectObject(&m_fontTitle);
        // With two title lines the credits always keep the top right, and the title lines are
        // centred in 30-pixel rows, over only the width left of the block when the block would
        // overlap them.
        const int right = room < block ? W - block : W;
        CRect rc(0, 0, right, 30);
        m_dcPicture.DrawText(title1, -1, rc, DT_CENTER);
        rc = CRect(0, 30, right, 60);
        m_dcPicture.DrawText(title2, -1, rc, DT_CENTER);
    }

    // The font that was selected before this call is put back.
    if (kept) m_dcPicture.SelectObject(kept);
    CopyToWindow(0, 0, W, H);
    m_bTitleShown = 1;
}
