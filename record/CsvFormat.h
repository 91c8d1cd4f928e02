#pragma once

#include "record/FrameRow.h"
#include "trends/TrendSecond.h"

#include <string>

// The columns of frames.csv and trend.csv. Rows end in "\n"; an empty field has no value;
// a text field is quoted when it holds a comma, a quote or a line break.
namespace csv {

// frame,time,type,pleth,bar,status,beat,spo2,pulse,pi,wave_gain,averaging,rr,version
std::string FramesHeader();
std::string FramesRow(const FrameRow& row);

// time,spo2,pulse,pi,status
std::string TrendHeader();
std::string TrendRow(const TrendSecond& second);

} // namespace csv
