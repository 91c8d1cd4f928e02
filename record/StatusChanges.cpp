#include "record/StatusChanges.h"

#include "protocol/ModuleStatus.h"

std::optional<std::string> StatusChanges::Next(std::uint8_t status) {
    // Only a changed status byte can change the text; most frames keep it.
    if (status == m_status) {
        return std::nullopt;
    }
    m_status = status;
    std::string text(protocol::StatusText(protocol::StatusOf(status)));
    if (text == m_text) {
        return std::nullopt;
    }
    m_text = text;
    return text;
}
