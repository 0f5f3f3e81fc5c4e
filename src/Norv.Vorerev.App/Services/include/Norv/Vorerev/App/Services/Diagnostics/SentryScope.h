#pragma once

#include "Norv/Vorerev/App/Services/Diagnostics/SentryEvent.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace Norv::Vorerev::App::Services::Diagnostics {

// What a capture's callback may set on the event it is about to send.
class SentryScope {
public:
    explicit SentryScope(SentryEvent& event) noexcept : m_event(event) {}

    void SetLevel(SentryLevel level) { m_event.Level = level; }
    // The file is read when the event is sent; the attachment keeps the file's own name.
    void AddAttachment(const std::string& path, std::string contentType);
    void SetExtra(const std::string& key, nlohmann::json value) { m_event.Extra[key] = std::move(value); }
    void SetTag(const std::string& key, std::optional<std::string> value) { m_event.Tags[key] = std::move(value); }
    void SetUser(SentryUser user) { m_event.User = std::move(user); }

    SentryEvent& Event() noexcept { return m_event; }

private:
    SentryEvent& m_event;
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
