/*
 * Makes file text fit for a one-line message by cutting it first and then escaping what is left.
 */
#include "settings/EchoedText.h"

QString Echoed(QStringView text) {
    const QStringView shown = text.first(std::min(text.size(), kEchoedLength));
    QString echoed;
    for (const QChar c : shown) {
        const char16_t code = c.unicode();
        // The two control ranges with DEL between them; a tab becomes \x09.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
            echoed += QStringLiteral("\\x%1").arg(static_cast<uint>(code), 2, 16, QLatin1Char('0'));
        } else {
            echoed += c;
        }
    }
    if (shown.size() < text.size()) {
        // The count is of the whole text: 70 characters show the first 64 and then "... (70
        // characters)".
        echoed += QStringLiteral("... (%1 characters)").arg(text.size());
    }
    return echoed;
}
