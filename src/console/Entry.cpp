// Song-number entry, the reservation queue and the console's panels.
#include "console/SobrelMP3Dlg.h"

namespace {

// Queue places 0..3 on the small panel.
constexpr POINT kQueuePlaces[4] = {{327, 473}, {367, 473}, {327, 492}, {367, 492}};
// Pixel gap between the four digits of one small-panel place: place 0 draws its digits at x 327,
// 336, 345 and 354.
constexpr int kSmallStep = 9;
// Indexes into m_lcdSmall beyond the digit glyphs: DrawReserved shows kMoreGlyph when more than
// four songs are queued, otherwise kFewGlyph.
constexpr int kMoreGlyph = 11;
constexpr int kFewGlyph = 12;

// The volume bar's area on the board.
constexpr int kVolumeX = 173, kVolumeTop = 427, kVolumeWidth = 296, kVolumeHeight = 62;
// The bar's bottom edge, equal to kVolumeTop + kVolumeHeight (427 + 62); the bar grows upward from
// here.
constexpr int kVolumeFoot = 489;

// A slot outside 0..10 (a number read from odd lyrics) shows the unlit cell
// instead of reading past the glyph table.
int Glyph(int32_t slot) { return slot >= 0 && slot <= BLANK_DIGIT ? slot : BLANK_DIGIT; }

}  // namespace

// Slots 0..4 shift left and the new digit enters slot 4; only slots 1..4 show. The count starts at
// 0 after a reservation, so the first four digits scroll through the shown number. The fifth
// restarts the entry with only the new digit: after 1,2,3,4, typing 5 shows _ _ _ 5 with a count
// of 1, not 2345.
void CKaraokeDlg::InputDigit(int digit) {
    for (int k = 0; k < 4; ++k) m_entry[k] = m_entry[k + 1];
    m_entry[4] = digit;
    if (++m_entryDigits == 5) {
        m_entry = SongNumber::Blank();
        m_entry[4] = digit;
        m_entryDigits = 1;
    }
    DrawEntry();
    m_lastDigitTime = timeGetTime();
}

void CKaraokeDlg::OnDigit0() { InputDigit(0); }
void CKaraokeDlg::OnDigit1() { InputDigit(1); }
void CKaraokeDlg::OnDigit2() { InputDigit(2); }
void CKaraokeDlg::OnDigit3() { InputDigit(3); }
void CKaraokeDlg::OnDigit4() { InputDigit(4); }
void CKaraokeDlg::OnDigit5() { InputDigit(5); }
void CKaraokeDlg::OnDigit6() { InputDigit(6); }
void CKaraokeDlg::OnDigit7() { InputDigit(7); }
void CKaraokeDlg::OnDigit8() { InputDigit(8); }
void CKaraokeDlg::OnDigit9() { InputDigit(9); }

// The order matters: Enter is dropped before the dialog's default-button handling can see it.
// Control keys are tried before mic keys. Digits and brackets arrive as WM_CHAR, so digits also
// work from the keyboard.
BOOL CKaraokeDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) return TRUE;
    if (msg->message == WM_KEYDOWN && HandleControlKey(UINT(msg->wParam))) return TRUE;
    if (msg->message == WM_KEYDOWN && HandleMicKey(UINT(msg->wParam))) return TRUE;
    // ']' moves the lyric delay up one step and '[' moves it down one step.
    if (msg->message == WM_CHAR && (msg->wParam == '[' || msg->wParam == ']')) {
        AdjustLyricDelay(msg->wParam == ']' ? LYRIC_DELAY_STEP_MS : -LYRIC_DELAY_STEP_MS);
        return TRUE;
    }
    if (msg->message == WM_CHAR && msg->wParam >= '0' && msg->wParam <= '9') {
        InputDigit(int(msg->wParam - '0'));
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CKaraokeDlg::OnReserve() { ReserveEntry(false); }

// When the queue is full, the keyed number stays on the panel so it can be tried again. In the
// other two cases the panel goes back to the current song and the digit count restarts at 0.
void CKaraokeDlg::ReserveEntry(bool first, const char* singer) {
    switch (Reserve(m_entry, first, singer)) {
    case Reservation::full:
        return;  // the keyed number stays on the panel
    case Reservation::noSong:
        m_entry = m_currentNumber;
        m_entryDigits = 0;
        MessageBox("MP3화일이 업습니다", nullptr, MB_OK);
        DrawEntry();
        return;
    case Reservation::added:
        m_entry = m_currentNumber;
        m_entryDigits = 0;
        DrawEntry();
        return;
    }
}

// Fullness is checked before any lookup. A number counts as a song if FindSongDir returns nonzero
// or a song of another kind is found. The queue is saved after every add.
CKaraokeDlg::Reservation CKaraokeDlg::Reserve(const SongNumber& number, bool first, const char* singer) {
    if (m_queue.Full()) return Reservation::full;
    kinds::KindSong kindSong;
    if (FindSongDir(number) == 0 && !FindKindSong(number, kindSong)) return Reservation::noSong;
    const ReservationQueue::Entry added = ReservationQueue::Entry::Of(number, singer);
    if (first)
        m_queue.PushFront(added);
    else
        m_queue.Push(added);
    DrawReserved();
    // With nothing playing, the two lyric rows are cleared.
    if (!m_bPlaying) {
        m_lyrics.ClearRow(0);
        m_lyrics.ClearRow(1);
    }
    SaveQueue();
    return Reservation::added;
}

// Takes out the queued entry that matches the keyed number, then redraws both panels and saves the
// queue.
void CKaraokeDlg::OnCancel() {
    m_queue.RemoveAt(m_queue.Find(m_entry));
    m_entry = m_currentNumber;
    DrawReserved();
    DrawEntry();
    SaveQueue();
}

// Copies the whole image at 1:1 scale with its top-left corner at x, y.
void CKaraokeDlg::DrawDib(CImageFile& image, CDC* dc, int x, int y) {
    if (!image.m_bits || !image.m_info) return;  // a skin file that was no picture: the board shows
    StretchDIBits(*dc, x, y, image.m_width, image.m_height, 0, 0, image.m_width, image.m_height, image.m_bits,
                  image.m_info, DIB_RGB_COLORS, SRCCOPY);
}

void CKaraokeDlg::DrawEntry() {
    CWindowDC dc(this);
    for (int k = 1; k <= 4; ++k) DrawDib(m_lcdBig[Glyph(m_entry[k])], &dc, ENTRY_X + (k - 1) * ENTRY_STEP, ENTRY_Y);
}

void CKaraokeDlg::DrawReserved() {
    CWindowDC dc(this);
    for (int place = 0; place < 4; ++place) {
        const POINT at = kQueuePlaces[place];
        for (int k = 1; k <= 4; ++k)
            DrawDib(m_lcdSmall[Glyph(m_queue[place][k])], &dc, at.x + (k - 1) * kSmallStep, at.y);
    }
    DrawDib(m_lcdSmall[m_queue.Count() > 4 ? kMoreGlyph : kFewGlyph], &dc, MORE_X, MORE_Y);
}

// Copies the board's own pixels back under the bar first, so a lower volume leaves no trace of the
// taller bar. The source row counts from the bottom of the bottom-up DIB: with a board 600 rows
// high, it is 600 − 427 − 62 = 111.
void CKaraokeDlg::DrawVolume() {
    CWindowDC dc(this);
    if (m_board.m_bits && m_board.m_info)
        StretchDIBits(dc, kVolumeX, kVolumeTop, kVolumeWidth, kVolumeHeight, kVolumeX,
                      m_board.m_height - kVolumeTop - kVolumeHeight, kVolumeWidth, kVolumeHeight, m_board.m_bits,
                      m_board.m_info, DIB_RGB_COLORS, SRCCOPY);
    if (!m_volumeImage.m_bits || !m_volumeImage.m_info) return;
    // Example: an image 71 rows high at volume 50 gives (71 − 9) × 50 / 100 = 31 rows, drawn from
    // y 458 down to the foot at 489. At volume 0 nothing is drawn.
    const int h = (m_volumeImage.m_height - 9) * m_volume / 100;
    if (h > 0)
        StretchDIBits(dc, kVolumeX, kVolumeFoot - h, kVolumeWidth, h, 0, 0, kVolumeWidth, h, m_volumeImage.m_bits,
                      m_volumeImage.m_info, DIB_RGB_COLORS, SRCCOPY);
}
