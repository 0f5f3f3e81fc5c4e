#pragma once

#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4QuoteFrame.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Platforms::Mt4 {

// The per-symbol table of quote subscribers. Symbols match ordinal and case-sensitive. The lock is
// held only to copy, insert, remove or scan; handlers run outside it, so a handler may dispose its
// own registration. Always held by a shared_ptr; a registration outliving it does nothing.
class QuoteFanout : public std::enable_shared_from_this<QuoteFanout> {
public:
    using Handler = std::function<void(const Mt4QuoteFrame&)>;

    // Ids come from a counter starting at 1. Disposing the handle removes the entry.
    Base::Subscription Add(std::string symbol, Handler handler);
    // Calls, in registration order, every handler of the frame's symbol. A throwing handler stops
    // the rest and the exception reaches the caller.
    void Dispatch(const Mt4QuoteFrame& frame) const;
    bool HasSubscribers(std::string_view symbol) const;
    // The distinct symbols that have subscribers, in first-registration order.
    std::vector<std::string> SubscribedSymbols() const;
    std::size_t Count() const;

private:
    struct Entry {
        std::string Symbol;
        std::shared_ptr<const Handler> Callback;
    };

    void Remove(std::int64_t id);

    mutable std::mutex m_mutex;
    std::map<std::int64_t, Entry> m_entries;
    std::atomic<std::int64_t> m_nextId{0};
};

} // namespace Norv::Vorerev::Platforms::Mt4
