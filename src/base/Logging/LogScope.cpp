/*
 * Keeps a per-thread chain of log scopes, in which each frame points to its parent. Push adds a
 * frame, Dispose puts its parent back, and a snapshot carries a chain elsewhere, where Restore
 * installs it for its own lifetime.
 */
#include "Norv/Base/LogScope.h"
#include "Norv/Base/LogScopeContext.h"
#include "Norv/Base/LogScopeSnapshot.h"
#include "Norv/Base/MessageTemplate.h"

#include <algorithm>

namespace Norv::Base {

namespace {

thread_local std::shared_ptr<const LogScopeFrame> t_currentScope;

} // namespace

LogScope LogScopeContext::Push(std::string_view messageTemplate, std::span<const FormatArg> args) {
    auto frame = std::make_shared<LogScopeFrame>();
    frame->Template = std::string(messageTemplate);
    frame->Args.assign(args.begin(), args.end());
    // Rendered once here, so later readers reuse the text.
    frame->Text = RenderMessageTemplate(messageTemplate, args);
    frame->Parent = t_currentScope;
    std::shared_ptr<const LogScopeFrame> shared = std::move(frame);
    t_currentScope = shared;
    return LogScope(std::move(shared));
}

std::shared_ptr<const LogScopeFrame> LogScopeContext::Current() noexcept {
    return t_currentScope;
}

std::shared_ptr<const LogScopeFrame> LogScopeContext::Exchange(std::shared_ptr<const LogScopeFrame> frame) noexcept {
    return std::exchange(t_currentScope, std::move(frame));
}

void LogScope::Dispose() noexcept {
    if (m_frame) {
        // Emptying m_frame makes a second Dispose harmless, while the local keeps the frame alive
        // until its parent is restored. Scopes must close innermost first, on the thread that
        // opened them.
        auto frame = std::move(m_frame);
        m_frame = nullptr;
        LogScopeContext::Exchange(frame->Parent);
    }
}

LogScopeSnapshot LogScopeSnapshot::Capture() {
    return LogScopeSnapshot(LogScopeContext::Current());
}

std::vector<std::string> LogScopeSnapshot::Texts() const {
    std::vector<std::string> texts;
    for (const LogScopeFrame* frame = m_current.get(); frame != nullptr; frame = frame->Parent.get()) {
        texts.push_back(frame->Text);
    }
    // The walk starts at the innermost frame; reversing puts the outermost first.
    std::reverse(texts.begin(), texts.end());
    return texts;
}

LogScopeSnapshot::Restore::Restore(std::shared_ptr<const LogScopeFrame> frame)
    : m_previous(LogScopeContext::Exchange(std::move(frame))) {}

LogScopeSnapshot::Restore::~Restore() {
    // Puts back the chain that was current before the constructor ran.
    LogScopeContext::Exchange(std::move(m_previous));
}

} // namespace Norv::Base
