/*
 * Moves the publishing settings between the file and PublishSettings. The text settings share one
 * table of keys and member pointers, used in both directions, while the enabled flag is handled
 * apart because it is a boolean. Reading walks the keys found in the file, which is how unknown
 * ones come to light, and fields without a key keep their values.
 */
#include "settings/PublishGroup.h"

#include "settings/EchoedText.h"

#include <QSettings>

#include <algorithm>
#include <array>

namespace {
constexpr char kGroup[] = "publish";
constexpr char kEnabled[] = "enabled";

struct Field {
    const char* key;
    // A pointer to member names the field without an object, so a single constexpr table serves a
    // const object when writing and a mutable one when reading.
    std::string PublishSettings::*value;
};

constexpr std::array<Field, 5> kFields{{
    {"url", &PublishSettings::url},
    {"password_file", &PublishSettings::passwordFile},
    {"station", &PublishSettings::station},
    {"module", &PublishSettings::module},
    {"ca_file", &PublishSettings::caFile},
}};

QString Ignored(const QString& key, const char* why) {
    return QStringLiteral("[%1] %2 ignored: %3").arg(kGroup, Echoed(key), QLatin1String(why));
}
} // namespace

QStringList ReadPublish(QSettings& file, PublishSettings& publish) {
    QStringList problems;
    file.beginGroup(kGroup);
    for (const QString& key : file.childKeys()) {
        const QString text = file.value(key).toString();
        const auto field = std::find_if(kFields.begin(), kFields.end(), [&](const Field& known) {
            return key == QLatin1String(known.key);
        });
        if (field != kFields.end()) {
            // An empty value is accepted and clears the field, so "url=" leaves no broker.
            publish.*(field->value) = text.trimmed().toStdString();
        } else if (key == QLatin1String(kEnabled)) {
            // Case and outer spaces do not matter: TRUE is accepted, but 1 and yes are reported
            // and leave the flag as it was.
            const QString value = text.trimmed().toLower();
            if (value == QLatin1String("true") || value == QLatin1String("false")) {
                publish.enabled = value == QLatin1String("true");
            } else {
                problems << Ignored(key, "wants true or false");
            }
        } else {
            // Its value is not repeated: it may be a password.
            problems << Ignored(key, "unknown setting (a password goes in a password_file)");
        }
    }
    file.endGroup();
    return problems;
}

void WritePublish(QSettings& file, const PublishSettings& publish) {
    file.beginGroup(kGroup);
    // Written even when false, so the file shows the choice explicitly.
    file.setValue(kEnabled, publish.enabled);
    for (const Field& field : kFields) {
        const std::string& value = publish.*(field.value);
        if (value.empty()) {
            // Otherwise the old value would stay in the file and a cleared setting would come back
            // at the next read.
            file.remove(field.key);
        } else {
            file.setValue(field.key, QString::fromStdString(value));
        }
    }
    file.endGroup();
}
