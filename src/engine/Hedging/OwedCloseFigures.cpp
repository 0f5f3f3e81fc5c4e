/*
 * Keeps a list of closed orders whose close figures are still owed and asks the broker for them at
 * intervals. Note and Restore fill the list; ReadDue loads the stored row of each readable entry,
 * fetches the broker's record through the port, books it and stores the row. An entry leaves once
 * its row owes nothing more, or when its reads are used up. The list and its read counts live in
 * memory, so Restore builds entries anew from stored rows, with counts at zero.
 */
#include "Norv/Vorerev/Engine/Hedging/OwedCloseFigures.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/EnumNames.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/Hedging/ClosedParts.h"

#include <algorithm>

namespace Norv::Vorerev::Engine {

bool OwedCloseFigures::OwesRow(const State::Repositories::OrderRecord& row) {
    return Core::TryParseEnum<OrderStatus>(row.Status) == OrderStatus::Closed && Owes(row);
}

bool OwedCloseFigures::Holds(const std::string& orderId) const noexcept {
    return std::ranges::find(m_owed, orderId, &Owed::OrderId) != m_owed.end();
}

// Safe to repeat: an order already listed keeps its entry and read count, and clearing one that is
// not listed does nothing.
void OwedCloseFigures::Note(const std::string& orderId, const std::string& accountId, const std::string& ticket,
                            bool owes) {
    const auto owed = std::ranges::find(m_owed, orderId, &Owed::OrderId);
    if (owes && owed == m_owed.end()) {
        m_owed.push_back({orderId, accountId, ticket, 0});
    } else if (!owes && owed != m_owed.end()) {
        m_owed.erase(owed);
    }
}

void OwedCloseFigures::Restore(std::vector<State::Repositories::OrderRecord> rows) {
    // Newest first, so that the Restored limit drops the orders updated longest ago.
    std::ranges::stable_sort(rows, [](const auto& a, const auto& b) { return a.UpdatedAt > b.UpdatedAt; });
    std::size_t taken = 0;
    for (const auto& row : rows) {
        if (taken >= Restored) break;
        if (!OwesRow(row)) continue;
        // Counted before the duplicate check, so an order already listed still uses up a place.
        ++taken;
        if (!Holds(row.Id)) m_owed.push_back({row.Id, row.AccountId.ToString(), *row.PlatformOrderId, 0});
    }
}

void OwedCloseFigures::ReadDue(Norv::Base::Instant now, const Port& port, Norv::Base::ILogger& logger,
                               std::stop_token token) {
    // EarlyBy lets a call that comes slightly ahead of time count as due, rather than leaving the
    // work to the following call.
    if (m_owed.empty() || (m_nextRead && now + EarlyBy < *m_nextRead)) return;
    // Set before the loop, so a pass ended by an exception also waits the full interval.
    m_nextRead = now + ReadEvery;
    for (auto it = m_owed.begin(); it != m_owed.end();) {
        // An account that cannot be read now costs its order none of its reads.
        if (!port.CanRead(it->AccountId)) {
            ++it;
            continue;
        }
        std::optional<State::Repositories::OrderRecord> stored;
        try {
            stored = port.Stored(it->OrderId, token);
        } catch (const Norv::Base::OperationCanceledException&) {
            throw;
        } catch (...) {
            ++it;
            continue;
        }
        if (!stored || !OwesRow(*stored)) {
            it = m_owed.erase(it);  // booked meanwhile, by a report or another run
            continue;
        }
        const auto record = port.ReadRecord(it->AccountId, it->Ticket, token);
        if (record) {
            // A close price already stored wins over the broker's.
            if (!stored->ClosePrice) stored->ClosePrice = record->ClosePrice;
            ClosedParts::BookRecord(*stored, ClosedParts::Of(*record, false));
            stored->UpdatedAt = port.Now();
            port.Store(*stored, token);
            // A record may bring part of the figures. What came is stored, but the order stays
            // listed and the read counts below, just as when no record came.
            if (!Owes(*stored)) {
                logger.LogInformation(ReadEvent, "The broker's figures of closed order {Ticket} on {AccountId} were read "
                                                 "and booked.",
                                      it->Ticket, it->AccountId);
                it = m_owed.erase(it);
                continue;
            }
        }
        if (++it->Reads >= Reads) {
            logger.LogWarning(GivenUpEvent, "The broker gave no figures for closed order {Ticket} on {AccountId}; the "
                                            "order keeps them unknown.",
                              it->Ticket, it->AccountId);
            it = m_owed.erase(it);
            continue;
        }
        ++it;
    }
}

} // namespace Norv::Vorerev::Engine
