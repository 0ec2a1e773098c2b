// The console's dialog template, the places of its buttons and the skin
// pictures it loads at start.
#include "console/Layout.h"

#include "console/resource.h"

namespace console {

// Every button of the window, in the order the start-up configures them.
const ButtonPlace kButtonPlaces[kButtonCount] = {
    {IDC_STOP, "Stop", "data\\정지.bmp", 322, 566, 46, 21, false},
    {IDC_PLAY, "Play", "data\\시작.bmp", 276, 566, 47, 21, false},
    {IDC_RESERVE, "예약", "data\\예약.bmp", 504, 522, 43, 27, false},
    {IDC_CANCEL_RESERVE, "취소", "data\\취소.bmp", 548, 520, 39, 30, false},
    {IDC_OPEN, "Open", "data\\열기.bmp", 27, 491, 87, 17, false},
    {IDC_REWIND, "되감기", "data\\되감기.bmp", 227, 569, 32, 16, false},
    {IDC_PAUSE, "Pause", "data\\일시정지.bmp", 578, 520, 39, 28, true},
    {IDC_FAST_FORWARD, "빨리", "data\\빨리감기.bmp", 384, 569, 32, 16, false},
    {IDC_POWER, "전원", "data\\전원.bmp", 24, 521, 29, 31, false},
    {IDC_MINIMIZE, "최소화", "data\\최소화.bmp", 139, 528, 42, 22, false},
    {IDC_DIGIT0 + 0, "0", "data\\no0.bmp", 384, 544, 30, 16, false},
    {IDC_DIGIT0 + 1, "1", "data\\no1.bmp", 228, 516, 30, 16, false},
    {IDC_DIGIT0 + 2, "2", "data\\no2.bmp", 267, 516, 30, 16, false},
    {IDC_DIGIT0 + 3, "3", "data\\no3.bmp", 307, 516, 30, 16, false},
    {IDC_DIGIT0 + 4, "4", "data\\no4.bmp", 346, 516, 30, 16, false},
    {IDC_DIGIT0 + 5, "5", "data\\no5.bmp", 384, 516, 30, 16, false},
    {IDC_DIGIT0 + 6, "6", "data\\no6.bmp", 228, 544, 30, 16, false},
    {IDC_DIGIT0 + 7, "7", "data\\no7.bmp", 267, 544, 30, 16, false},
    {IDC_DIGIT0 + 8, "8", "data\\no8.bmp", 306, 544, 30, 16, false},
    {IDC_DIGIT0 + 9, "9", "data\\no9.bmp", 346, 544, 30, 16, false},
    {IDC_SAVE, "저장", "data\\저장.bmp", 413, 239, 38, 25, true},
    {IDC_APPLY, "적용", "data\\적용.bmp", 463, 239, 38, 25, true},
    {IDC_HELP_BUTTON, "도움말", "data\\도움말.bmp", 588, 520, 29, 29, false},
    {IDC_MPK_DIRS, "MPK", "data\\mpk.bmp", 27, 465, 87, 17, false},
    {IDC_STILL, "정지화상", "data\\정지화상.bmp", 54, 522, 41, 30, false},
    {IDC_VIDEO, "동영상", "data\\동영상.bmp", 96, 524, 42, 28, false},
    {IDC_VOLUME_UP, "음량높임", "data\\음량높임.bmp", 510, 455, 27, 23, false},
    {IDC_VOLUME_DOWN, "음량낮춤", "data\\음량낮춤.bmp", 510, 489, 27, 23, false},
};

// The singer's controls use the same fields as kButtonPlaces: id, template text, pressed image, x,
// y, width, height and the hidden flag. None of them is hidden.
const ButtonPlace kExtraButtonPlaces[kExtraButtonCount] = {
    {IDC_KEY_DOWN, "키내림", "data\\키내림.bmp", 521, 405, 26, 18, false},
    {IDC_KEY_UP, "키올림", "data\\키올림.bmp", 550, 405, 26, 18, false},
    {IDC_TEMPO_DOWN, "템포느림", "data\\템포느림.bmp", 521, 427, 26, 18, false},
    {IDC_TEMPO_UP, "템포빠름", "data\\템포빠름.bmp", 550, 427, 26, 18, false},
    {IDC_INTERLUDE_JUMP, "간주점프", "data\\간주점프.bmp", 581, 405, 44, 40, false},
    {IDC_PRIORITY_RESERVE, "우선예약", "data\\우선예약.bmp", 487, 566, 58, 21, false},
    {IDC_FIND_SONG, "노래찾기", "data\\노래찾기.bmp", 549, 566, 58, 21, false},
    {IDC_SINGER_SCREEN, "노래화면", "data\\노래화면.bmp", 56, 566, 42, 21, false},
};

// SetUpMicButtons pairs these entries by index with m_btnMic, the volume down and up buttons, then
// the echo down and up buttons. Reordering this table without changing that array gives a button
// the wrong id, image and place.
const ButtonPlace kMicButtonPlaces[kMicButtonCount] = {
    {IDC_MIC, "마이크", "data\\마이크.bmp", 144, 566, 42, 21, false},
    {IDC_MIC_VOLUME_DOWN, "마이크내림", "data\\마이크내림.bmp", 575, 462, 24, 16, false},
    {IDC_MIC_VOLUME_UP, "마이크올림", "data\\마이크올림.bmp", 603, 462, 24, 16, false},
    {IDC_ECHO_DOWN, "에코내림", "data\\에코내림.bmp", 575, 493, 24, 16, false},
    {IDC_ECHO_UP, "에코올림", "data\\에코올림.bmp", 603, 493, 24, 16, false},
};

// ConsoleTemplate always makes this button visible, whatever its hidden flag says.
const ButtonPlace kRemoteButtonPlace = {IDC_REMOTE, "리모컨", "data\\리모컨.bmp", 100, 566, 42, 21, false};

// The two edit boxes for lyric offset and lyric rate sit 25 pixels apart, one above the other.
const EditPlace kEditPlaces[2] = {
    {IDC_LYRIC_OFFSET, 209, 232, 180, 18},
    {IDC_LYRIC_RATE, 209, 257, 180, 18},
};

// Eleven files, one for each glyph slot 0..10 that Glyph in Entry.cpp can return for the big entry
// panel.
const char* const kLcdBigFiles[11] = {
    "data\\lcd10.bmp", "data\\lcd11.bmp", "data\\lcd12.bmp", "data\\lcd13.bmp", "data\\lcd14.bmp", "data\\lcd15.bmp",
    "data\\lcd16.bmp", "data\\lcd17.bmp", "data\\lcd18.bmp", "data\\lcd19.bmp", "data\\lcd182.bmp",
};
// Slots 0..10 as for the big panel, and entries 11 and 12 sit at the indexes Entry.cpp uses as
// kMoreGlyph and kFewGlyph.
const char* const kLcdSmallFiles[13] = {
    "data\\lcd20.bmp", "data\\lcd21.bmp", "data\\lcd22.bmp",  "data\\lcd23.bmp",     "data\\lcd24.bmp",
    "data\\lcd25.bmp", "data\\lcd26.bmp", "data\\lcd27.bmp",  "data\\lcd28.bmp",     "data\\lcd29.bmp",
    "data\\lcd282.bmp", "data\\lcd_more.bmp", "data\\lcd_more2.bmp",
};
const char* const kBoardFile = "data\\보드.bmp";
const char* const kVolumeFile = "data\\볼륨.bmp";

// Builds an in-memory popup template with its own taskbar button. The items come in a fixed order:
// the board's 28 buttons, the 8 extra buttons, the 5 microphone buttons, the remote button and the
// 2 edit boxes, 44 items in all. Every button is owner-drawn, so its picture comes from the code
// that subclasses it. Each item starts at 0,0 with size 10x10 until the start-up moves it.
platform::DialogTemplate ConsoleTemplate() {
    platform::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.exStyle = WS_EX_APPWINDOW;
    // The template's sizes do not matter: the start-up places everything in pixels.
    t.cx = 427;
    t.cy = 400;
    t.fontFace = "굴림";
    t.pointSize = 9;
    // Items flagged hidden, the Pause, Save and Apply buttons, get no WS_VISIBLE and stay hidden
    // when created.
    for (const ButtonPlace& b : kButtonPlaces)
        t.items.push_back({"BUTTON", b.text, b.id, BS_OWNERDRAW | (b.hidden ? 0 : WS_VISIBLE) | WS_TABSTOP, 0, 0, 10, 10});
    for (const ButtonPlace& b : kExtraButtonPlaces)
        t.items.push_back({"BUTTON", b.text, b.id, BS_OWNERDRAW | (b.hidden ? 0 : WS_VISIBLE) | WS_TABSTOP, 0, 0, 10, 10});
    for (const ButtonPlace& b : kMicButtonPlaces)
        t.items.push_back({"BUTTON", b.text, b.id, BS_OWNERDRAW | (b.hidden ? 0 : WS_VISIBLE) | WS_TABSTOP, 0, 0, 10, 10});
    t.items.push_back({"BUTTON", kRemoteButtonPlace.text, kRemoteButtonPlace.id, BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP,
                       0, 0, 10, 10});
    // The edit boxes have a border and scroll sideways when the text is longer than the box.
    for (const EditPlace& e : kEditPlaces)
        t.items.push_back({"EDIT", "", e.id, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 0, 0, 10, 10});
    return t;
}

}  // namespace console
