#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryBreadcrumb.h"
#include "Norv/Vorerev/App/Services/Diagnostics/SentryLevel.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::Services::Diagnostics {

struct SentryMessage {
    std::optional<std::string> Raw;
    std::optional<std::string> Formatted;
};

// One link of an exception chain: the failure's full type name and its text.
struct SentryExceptionValue {
    std::string Type;
    std::string Value;
};

struct SentryUser {
    std::optional<std::string> Email;
};

// A file sent with the event; it is read by the sending thread, not at capture.
struct SentryAttachment {
    std::string Path;
    std::string FileName;  // the file's own name
    std::string ContentType;
};

// An event as the hooks see it, before it is written to an envelope.
struct SentryEvent {
    std::string EventId;  // 32 lower-case hexadecimal digits
    Norv::Base::Instant Timestamp;
    SentryLevel Level = SentryLevel::Error;
    std::string Logger;
    std::optional<SentryMessage> Message;
    // The chain outermost first, as the program sees it.
    std::vector<SentryExceptionValue> Exceptions;
    // The failure itself for exception filters; not sent.
    std::exception_ptr Exception;
    std::map<std::string, nlohmann::json> Extra;
    std::map<std::string, std::optional<std::string>> Tags;
    std::optional<SentryUser> User;
    // The trail as the client recorded it, shared with its ring: an entry never changes once
    // recorded, so an event takes the trail without copying its texts.
    std::vector<std::shared_ptr<const SentryBreadcrumb>> Breadcrumbs;
    std::vector<SentryAttachment> Attachments;
    std::string Release;
    std::string Environment;
};

// The exception chain of a failure, outermost first: our exceptions' inner causes and
// std::nested_exception links, each with its full type name and text.
std::vector<SentryExceptionValue> ExceptionChain(const std::exception_ptr& failure);

} // namespace Norv::Vorerev::App::Services::Diagnostics
