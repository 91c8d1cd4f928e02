#pragma once

#include "devices/PortMap.h"

#include <QStringList>

class QByteArray;
class QSettings;

// The [ports] group of the settings file: COM1..COM200 and TELNET = an absolute device path.
//
// A path may hold any character, so the group is read from the file's lines rather than through
// the INI reader, which would end a value at ';' (a comment) and split it at ','. A value is the
// text after the key's '=' to the end of its line, without the spaces around it; in double quotes
// it is the text inside them. In either form \" stands for a quote and \\ for a backslash, as
// QSettings writes them; another backslash is itself. So what the Ports dialog saves and what a
// user writes by hand (COM6=/tmp/a;b) read back whole. A quote that is neither \" nor one of the
// two around the value would make the INI reader take the lines after it into the value: the key
// is ignored. Each key ignored is named in the returned lines, one a key.
QStringList ReadPorts(const QByteArray& fileText, NamedPaths& ports);
void WritePorts(QSettings& file, const NamedPaths& ports);
