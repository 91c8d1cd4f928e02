#pragma once

#include <QFont>
#include <QString>

// The face that stands in for the dialogs' Korean face: the first installed one with Hangul
// glyphs, or the platform's default face when none is installed.
QString HangulFace();

// A font of the face whose cell height (ascent, descent and leading) and average character
// width in pixels match the given ones, or come as close as the face allows: the pixel size
// sets the height, a horizontal stretch the width.
QFont CreateCellFont(const QString& face, int cellHeight, int averageWidth);
