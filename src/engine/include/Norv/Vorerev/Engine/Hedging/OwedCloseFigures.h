#pragma once

#include "Norv/Base/EventId.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderResult.h"
#include "Norv/Vorerev/State/Repositories/OrderRecord.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine {

// Closed orders booked without their broker's figures (a close whose answer was lost and whose
// record could not be read then), and the asks for them: every ReadEvery on the program's clock,
// at most Reads times an order, until the broker's record of the order brings them. Whoever books
// a close (the engine for its legs, the screens for an instance no engine runs) notes the order
// here and reads on its own clock; the same rule asks for both.
//
// Not thread-safe: one owner, one thread at a time.
class OwedCloseFigures {
public:
    static constexpr Norv::Base::TimeSpan ReadEvery = Norv::Base::TimeSpan::FromSeconds(15);
    static constexpr int Reads = 40;
    // A round this much early still counts as due: a timer of period ReadEvery may fire a little
    // before the clock reads a whole period, and would otherwise skip every other round.
    static constexpr Norv::Base::TimeSpan EarlyBy = Norv::Base::TimeSpan::FromSeconds(1);
    // Only the latest are taken up again at a start: older ones were asked for in their own runs.
    static constexpr std::size_t Restored = 20;

    static inline const Norv::Base::EventId ReadEvent{25, "OwedCloseFiguresRead"};
    static inline const Norv::Base::EventId GivenUpEvent{26, "OwedCloseFiguresGivenUp"};

    // What the owner reads and writes with.
    struct Port {
        // The order's account can be read now; an order whose account cannot waits, uncounted.
        std::function<bool(const std::string& accountId)> CanRead;
        // The order's row as stored now; absent when it is gone. A throw skips the order this round.
        std::function<std::optional<State::Repositories::OrderRecord>(const std::string& orderId, std::stop_token)> Stored;
        // The broker's record of the closed order; absent when it could not be read.
        std::function<std::optional<Platforms::Abstractions::CloseOrderResult>(
            const std::string& accountId, const std::string& ticket, std::stop_token)>
            ReadRecord;
        std::function<void(const State::Repositories::OrderRecord&, std::stop_token)> Store;
        // The owner's time for the row's UpdatedAt.
        std::function<Norv::Base::Instant()> Now;
    };

    // A closed order with a ticket whose close price or profit is not known.
    template <class Order>
    static bool Owes(const Order& order) {
        return order.PlatformOrderId && (!order.ClosePrice || !order.Profit);
    }
    static bool OwesRow(const State::Repositories::OrderRecord& row);

    // Asks for the order's figures when owes, stops asking when not.
    void Note(const std::string& orderId, const std::string& accountId, const std::string& ticket, bool owes);
    // Takes up the latest Restored rows among these that are owed (a start), beside those noted.
    void Restore(std::vector<State::Repositories::OrderRecord> rows);
    // Reads what is owed when the last round is ReadEvery old: books what the broker gives, forgets
    // an order booked meanwhile, and gives up (logged) on one after Reads rounds without figures.
    void ReadDue(Norv::Base::Instant now, const Port& port, Norv::Base::ILogger& logger, std::stop_token token);

    bool Empty() const noexcept { return m_owed.empty(); }
    bool Holds(const std::string& orderId) const noexcept;

private:
    struct Owed {
        std::string OrderId;
        std::string AccountId;
        std::string Ticket;
        int Reads = 0;
    };
    std::vector<Owed> m_owed;
    std::optional<Norv::Base::Instant> m_nextRead;
};

} // namespace Norv::Vorerev::Engine
