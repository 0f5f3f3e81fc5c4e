/*
 * Delivers quote frames to the handlers registered for exactly the frame's symbol. Add stores a
 * handler under a fresh id and returns a subscription that removes it by that id. One mutex guards
 * the entries, but handlers run on a copy after it is released.
 */
#include "Norv/Vorerev/Platforms/Mt4/QuoteFanout.h"

#include <algorithm>

namespace Norv::Vorerev::Platforms::Mt4 {

Base::Subscription QuoteFanout::Add(std::string symbol, Handler handler) {
    // Relaxed order is enough because the counter only has to give unique ids; the mutex protects
    // the map.
    const auto id = m_nextId.fetch_add(1, std::memory_order_relaxed) + 1;
    {
        std::lock_guard lock(m_mutex);
        m_entries.emplace(id, Entry{std::move(symbol), std::make_shared<const Handler>(std::move(handler))});
    }
    // The weak pointer keeps a subscription from extending the fanout's life, and removal does
    // nothing once the fanout is gone.
    return Base::Subscription([weak = weak_from_this(), id] {
        if (auto self = weak.lock()) {
            self->Remove(id);
        }
    });
}

void QuoteFanout::Remove(std::int64_t id) {
    // Locals are destroyed in reverse order, so declaring this before the lock releases the
    // handler after the unlock.
    std::shared_ptr<const Handler> released;  // dropped outside the lock
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(id);
    if (it != m_entries.end()) {
        released = std::move(it->second.Callback);
        m_entries.erase(it);
    }
}

void QuoteFanout::Dispatch(const Mt4QuoteFrame& frame) const {
    // Handlers may therefore add or remove subscriptions during dispatch. One removed after the
    // copy can still receive this frame, and the shared pointer keeps it alive until then.
    std::vector<Entry> copy;
    {
        std::lock_guard lock(m_mutex);
        copy.reserve(m_entries.size());
        for (const auto& [id, entry] : m_entries) {
            copy.push_back(entry);
        }
    }
    for (const auto& entry : copy) {
        if (entry.Symbol == frame.Symbol) {
            (*entry.Callback)(frame);
        }
    }
}

bool QuoteFanout::HasSubscribers(std::string_view symbol) const {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [symbol](const auto& item) { return item.second.Symbol == symbol; });
}

std::vector<std::string> QuoteFanout::SubscribedSymbols() const {
    std::vector<std::string> symbols;
    std::lock_guard lock(m_mutex);
    for (const auto& [id, entry] : m_entries) {
        if (std::find(symbols.begin(), symbols.end(), entry.Symbol) == symbols.end()) {
            symbols.push_back(entry.Symbol);
        }
    }
    return symbols;
}

std::size_t QuoteFanout::Count() const {
    std::lock_guard lock(m_mutex);
    // Counts entries, so two handlers for one symbol count as two, while SubscribedSymbols lists
    // that symbol once.
    return m_entries.size();
}

} // namespace Norv::Vorerev::Platforms::Mt4
