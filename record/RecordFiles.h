/*
 * Fixed names shared by the code that writes a recording, looks for one in a folder and repairs
 * one.
 */
#pragma once

// The files of one recorded connection.
inline constexpr char kFramesFile[] = "frames.csv";
inline constexpr char kTrendFile[] = "trend.csv";
inline constexpr char kSignalsFile[] = "signals.edf";
inline constexpr char kCaptureFile[] = "capture.bin";
inline constexpr char kEventsFile[] = "events.csv";
inline constexpr char kSummaryFile[] = "summary.json";
