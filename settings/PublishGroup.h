#pragma once

#include <QStringList>

#include <string>

class QSettings;

// The [publish] group of the settings file: the broker to publish to, as --publish and its
// companions give it, and whether the window publishes from the start. Off by default.
struct PublishSettings {
    bool enabled = false;     // enabled
    std::string url;          // url, empty: no broker
    std::string passwordFile; // password_file
    std::string station;      // station
    std::string module;       // module
    std::string caFile;       // ca_file
    bool operator==(const PublishSettings&) const = default;
};

// Reading takes the keys the group has; an unknown key or an enabled that is not true or false
// is ignored and named in the returned lines, one a key. The values are checked where they are
// used.
QStringList ReadPublish(QSettings& file, PublishSettings& publish);
// Writes the keys with a value, and takes away those without.
void WritePublish(QSettings& file, const PublishSettings& publish);
