/*
 * Names the numeric ids that the dialog tables and the code using the dialogs share, and declares
 * the access to the templates and the string. A control is found by its id, so an id used in a
 * table row has to be the same constant that the window's code looks up.
 */
#pragma once

#include "framework/DialogTemplate.h"

// Resource ids.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_MONITOR_DIALOG = 102;
// String ids are looked up apart from dialog ids: LoadResourceString knows 101, and IDD_ABOUTBOX,
// 100, gives it nothing.
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDR_MAINFRAME = 128;

// Control ids of the monitor window.
inline constexpr int IDC_BAR = 1004;
// The numbers follow neither the tab order nor the place on screen; both come from the table rows.
inline constexpr int IDC_PROGRESS_BAR = 1005;
inline constexpr int IDC_SPO2 = 1007;
inline constexpr int IDC_PULSE_RATE = 1008;
inline constexpr int IDC_WAVE_GAIN = 1009;
inline constexpr int IDC_BEEP = 1010;
inline constexpr int IDC_SOUND_OFF = 1011;
inline constexpr int IDC_PI = 1012;
inline constexpr int IDC_PORT = 1013;
inline constexpr int IDC_RX_STATUS = 1014;
inline constexpr int IDC_CLOSE = 1015;
inline constexpr int IDC_OPEN = 1016;
inline constexpr int IDC_STATUS = 1017;
inline constexpr int IDC_FLAG = 1018;
inline constexpr int IDC_VERSION = 1019;
inline constexpr int IDC_RR_INTERVAL = 1020;
inline constexpr int IDC_AUTO_GAIN_OFF = 1021;
inline constexpr int IDC_CMD_NEXT = 1022;
inline constexpr int IDC_AUTO_GAIN_ON = 1023;
inline constexpr int IDC_AVERAGE = 1024;
inline constexpr int IDC_CMD_STOP = 1025;
inline constexpr int IDC_AVG_2 = 1026;
inline constexpr int IDC_AVG_4 = 1027;
inline constexpr int IDC_AVG_8 = 1028;
inline constexpr int IDC_AVG_16 = 1029;

const DialogTemplate& MonitorDialogTemplate();
const DialogTemplate& AboutDialogTemplate();

// String table lookup; an unknown id gives the empty text.
QString LoadResourceString(int id);
