// Resource and control identifiers of the program.
#pragma once

#define IDD_SOBRELMP3_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_HAND_CURSOR 129
#define IDD_SETMPKDIR 130

#define IDC_VOLUME_UP 1000
#define IDC_VOLUME_DOWN 1001
#define IDC_LYRIC_OFFSET 1002
#define IDC_LYRIC_RATE 1003
#define IDC_APPLY 1004
#define IDC_SAVE 1005
#define IDC_PLAY 1007
#define IDC_STOP 1008
#define IDC_PAUSE 1009
#define IDC_DIGIT0 1012
#define IDC_DIGIT9 1021
#define IDC_RESERVE 1022
#define IDC_CANCEL_RESERVE 1023
#define IDC_REWIND 1024
#define IDC_FAST_FORWARD 1026
#define IDC_POWER 1027
#define IDC_OPEN 1029
#define IDC_VIDEO 1031
#define IDC_STILL 1032
#define IDC_MINIMIZE 1033
#define IDC_HELP_BUTTON 1040
#define IDC_MPK_DIRS 1044

// The singer's extra controls.
#define IDC_KEY_DOWN 1050
#define IDC_KEY_UP 1051
#define IDC_TEMPO_DOWN 1052
#define IDC_TEMPO_UP 1053
#define IDC_INTERLUDE_JUMP 1054
#define IDC_PRIORITY_RESERVE 1055
#define IDC_FIND_SONG 1056
#define IDC_SINGER_SCREEN 1057

// The microphone.
#define IDC_MIC 1059
#define IDC_MIC_VOLUME_DOWN 1060
#define IDC_MIC_VOLUME_UP 1061
#define IDC_ECHO_DOWN 1062
#define IDC_ECHO_UP 1063

// The web remote: its board button and the host's PIN dialog.
#define IDC_REMOTE 1058
#define IDD_REMOTE_PIN 158
