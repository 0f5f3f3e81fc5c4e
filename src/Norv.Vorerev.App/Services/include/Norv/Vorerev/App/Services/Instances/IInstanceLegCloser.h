#pragma once

#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderStatus.h"
#include "Norv/Vorerev/State/Repositories/OrderRecord.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Services {

// What one close of one leg at its broker came to.
struct LegCloseOutcome {
    enum class Kind {
        NoPlatform,  // the leg's account is not connected: nothing was sent
        Result,      // the broker answered with Status
        Threw,       // the call failed; Message says how
    };
    Kind What = Kind::NoPlatform;
    Platforms::Abstractions::CloseOrderStatus Status = Platforms::Abstractions::CloseOrderStatus::Closed;
    std::string Message;
    // The broker's own words with its answer, if it gave any; a refused leg's row keeps these
    // (as the engine's close does), never a status name in their place.
    std::optional<std::string> BrokerWords;
    bool GoneAtBroker = false;  // closed now, or no longer among the broker's open orders
    bool Part = false;          // a part of it was closed and the rest is still open
};

// What the broker's open orders say of an open leg without a ticket: its send's outcome is unknown.
struct SendReadBack {
    enum class Kind {
        Adopted,     // one order fits the send: the leg holds its ticket now, stored Opened
        NoneFits,    // no order fits: the send may still be carried out
        SeveralFit,  // more than one fits: which is the leg's is for the user to say
        Unread,      // the account could not be read (not connected, or the read failed)
    };
    Kind What = Kind::Unread;
    std::optional<State::Repositories::OrderRecord> Leg;  // the adopted leg, as stored
};

// Closes an instance's legs at their brokers for the screens (a row's Close, "Close hedge set" of an
// instance no engine runs, the End of a parked instance) and books what the broker did. While the
// engine runs the instance it records its own legs' events, so nothing is booked here then. When
// a set's last open leg is booked closed, the set is closed through the set state machine, with
// its closing time and exit basis.
class IInstanceLegCloser {
public:
    virtual ~IInstanceLegCloser() = default;

    // The engine runs this instance now.
    virtual bool IsRunByEngine(std::string_view instanceId) const = 0;

    // One close request for the ledger's order orderId, as its row's Close asks.
    virtual LegCloseOutcome CloseOnce(std::string_view orderId, std::stop_token token = {}) = 0;

    // The End's close of a leg no engine runs, by the engine's close rule (CloseTries): up to the
    // instance's close-failure count of tries, the close back-off apart on the injected clock, a
    // close without outcome read back at the broker first, parts added up on the order's row and
    // only the rest asked for; each failure written to the ledger ("order.close_failed"); after
    // the last one the leg is booked refused with the broker's words. True when the leg is closed
    // at its broker and booked so.
    virtual bool CloseWithRetry(const State::Repositories::OrderRecord& leg, std::stop_token token = {}) = 0;

    // A ticketless leg whose send's outcome is unknown, read back by the send's rule (FitsSend): the
    // open orders of its account, less those another ledger order holds. One fitting order is
    // adopted: its ticket, fill and opening time go on the leg's row. Nothing is written while
    // the engine runs the instance, nor for a leg that has a ticket or is not open.
    virtual SendReadBack ReadBackSend(const State::Repositories::OrderRecord& leg, std::stop_token token = {}) = 0;

    // A ticketless leg whose send no order at its broker fits once the window in which a broker
    // may still carry a send out has passed: booked as never opened, and its set with it when
    // nothing of it is left open.
    virtual void BookNeverOpened(const State::Repositories::OrderRecord& leg, std::stop_token token = {}) = 0;
};

} // namespace Norv::Vorerev::App::Services
