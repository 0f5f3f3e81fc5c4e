/*
 * Reads a log entry's scope chain and looks up its arguments by placeholder name.
 */
#include "Norv/Base/LogEntry.h"

#include "Norv/Base/LogScopeSnapshot.h"
#include "Norv/Base/MessageTemplate.h"

namespace Norv::Base {

std::vector<std::string> LogEntry::ScopeTexts() const {
    return LogScopeSnapshot(Scope).Texts();
}

std::string LogEntry::JoinScopes(std::string_view separator) const {
    std::string text;
    // Follows Parent links, so the innermost scope comes first, the reverse of ScopeTexts.
    for (const LogScopeFrame* frame = Scope.get(); frame != nullptr; frame = frame->Parent.get()) {
        if (frame != Scope.get()) {
            text += separator;
        }
        text += frame->Text;
    }
    return text;
}

const FormatArg* LogEntry::FindArg(std::string_view placeholderName) const {
    const auto names = MessageTemplateNames(Template);
    // Names and arguments pair by position; unmatched extras are ignored, and the first duplicate
    // name wins.
    for (std::size_t i = 0; i < names.size() && i < Args.size(); ++i) {
        if (names[i] == placeholderName) {
            return &Args[i];
        }
    }
    return nullptr;
}

} // namespace Norv::Base
