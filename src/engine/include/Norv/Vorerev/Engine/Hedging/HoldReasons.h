#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Commands/StopReason.h"
#include "Norv/Vorerev/Engine/Deciders/OrderRole.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetStatus.h"
#include "Norv/Vorerev/Engine/StateMachines/InstanceTrigger.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderEvent.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace Norv::Vorerev::Engine::Hedging {

// Why an instance waits, or what it is in the middle of that changes what follows a close.
enum class HoldReason : std::uint8_t {
    AccountLost,     // a leg's account is away (which ones: LostAccounts)
    UserPause,       // the user paused it; only the user's resume lifts this
    FailurePause,    // a failure-protection pause runs until the state's FailurePauseUntil
    LedgerRefused,   // the store refuses writes: they are kept, and no set opens
    LedgerParked,    // the refusal has parked the instance and said so
    LedgerDamaged,   // the store takes nothing back by itself: no set opens, the legs are still managed
    StopKeptBack,    // a stop waits for a leg it could not close (KeptStop)
    StopLeftToUser,  // the user's stop found a leg it could not close: the loop ends, the row stays parked
    UndeclaredMove,  // the engine's own fault parked the instance for the user
    ReadsOwed,       // an outage ended: the legs' accounts are read before the instance goes on
    WindingDown,     // a stop closes the open legs (WindDownReason)
    DetachClosing,   // the detach's last look at the close rule closes legs; no cycle follows
    LateOrderLeftOpen,  // a late order's close was given up: it stays open with the user
};

// Whether this reason, while held, keeps a parked instance parked. The owed reads are taken by
// the resume itself, and a damaged store leaves the legs to be managed.
constexpr bool KeepsParked(HoldReason reason) noexcept {
    switch (reason) {
    case HoldReason::AccountLost:
    case HoldReason::UserPause:
    case HoldReason::FailurePause:
    case HoldReason::LedgerRefused:
    case HoldReason::LedgerParked:
    case HoldReason::StopKeptBack:
    case HoldReason::StopLeftToUser:
    case HoldReason::UndeclaredMove:
    case HoldReason::WindingDown:
    case HoldReason::DetachClosing:
    case HoldReason::LateOrderLeftOpen: return true;
    case HoldReason::LedgerDamaged:
    case HoldReason::ReadsOwed: return false;
    }
    return true;
}

// Whether a new set may open while this reason is held: not while the ledger cannot store it.
constexpr bool LetsASetOpen(HoldReason reason) noexcept {
    switch (reason) {
    case HoldReason::LedgerRefused:
    case HoldReason::LedgerDamaged: return false;
    case HoldReason::AccountLost:
    case HoldReason::UserPause:
    case HoldReason::FailurePause:
    case HoldReason::LedgerParked:
    case HoldReason::StopKeptBack:
    case HoldReason::StopLeftToUser:
    case HoldReason::UndeclaredMove:
    case HoldReason::ReadsOwed:
    case HoldReason::WindingDown:
    case HoldReason::DetachClosing:
    case HoldReason::LateOrderLeftOpen: return true;
    }
    return false;
}

// The instance trigger that parks the instance for this reason; none where the reason parks
// nothing by itself.
constexpr std::optional<InstanceTrigger> ParkingTrigger(HoldReason reason) noexcept {
    switch (reason) {
    case HoldReason::AccountLost: return InstanceTrigger::AccountDisconnected;
    case HoldReason::UserPause: return InstanceTrigger::UserPause;
    case HoldReason::FailurePause: return InstanceTrigger::FailureProtectionPause;
    case HoldReason::LedgerParked: return InstanceTrigger::LedgerHold;
    case HoldReason::StopKeptBack:
    case HoldReason::UndeclaredMove:
    case HoldReason::LateOrderLeftOpen: return InstanceTrigger::LeftToUser;
    case HoldReason::LedgerRefused:
    case HoldReason::LedgerDamaged:
    case HoldReason::StopLeftToUser:
    case HoldReason::ReadsOwed:
    case HoldReason::WindingDown:
    case HoldReason::DetachClosing: return std::nullopt;
    }
    return std::nullopt;
}

// Whether the user's close of an open leg is carried out while this reason is held. It is
// refused (with the reason) while a leg's broker is away, while the store refuses the rows the
// close would write, and while a stop is closing the legs already. Reads still owed do not
// refuse it: the close reads back whatever it cannot tell, as it always does.
constexpr bool LetsTheUserClose(HoldReason reason) noexcept {
    switch (reason) {
    case HoldReason::UserPause:
    case HoldReason::FailurePause:
    case HoldReason::LedgerDamaged:
    case HoldReason::StopKeptBack:
    case HoldReason::StopLeftToUser:
    case HoldReason::UndeclaredMove:
    case HoldReason::ReadsOwed:
    case HoldReason::LateOrderLeftOpen: return true;
    case HoldReason::AccountLost:
    case HoldReason::LedgerRefused:
    case HoldReason::LedgerParked:
    case HoldReason::WindingDown:
    case HoldReason::DetachClosing: return false;
    }
    return false;
}

// How the user's close takes the active set, by the set's status: wherever the set may hold an
// open leg the close is carried out (the holds above and an ended or stopping instance aside),
// except while the set is still opening, which its fills and compensation decide.
enum class UserSetClose : std::uint8_t {
    BeginClosing,   // hedged: the set begins its close with the legs as targets
    CloseAgain,     // closing already, or ended with a leg left over: its open legs are closed, the set keeps its status
    FromTheUser,    // left to the user: closed from there, the set ends once flat
    LeftToItsOpen,  // still opening: refused
};

constexpr UserSetClose UserCloseOf(ExecutionSetStatus status) noexcept {
    switch (status) {
    case ExecutionSetStatus::Hedging: return UserSetClose::BeginClosing;
    case ExecutionSetStatus::Closing:
    case ExecutionSetStatus::OpenCompensating:
    case ExecutionSetStatus::Closed:
    case ExecutionSetStatus::Failed:
    case ExecutionSetStatus::Cancelled: return UserSetClose::CloseAgain;
    case ExecutionSetStatus::ManualIntervention: return UserSetClose::FromTheUser;
    case ExecutionSetStatus::Pending:
    case ExecutionSetStatus::Opening: return UserSetClose::LeftToItsOpen;
    }
    return UserSetClose::LeftToItsOpen;
}

constexpr std::string_view ToString(HoldReason reason) noexcept {
    switch (reason) {
    case HoldReason::AccountLost: return "AccountLost";
    case HoldReason::UserPause: return "UserPause";
    case HoldReason::FailurePause: return "FailurePause";
    case HoldReason::LedgerRefused: return "LedgerRefused";
    case HoldReason::LedgerParked: return "LedgerParked";
    case HoldReason::LedgerDamaged: return "LedgerDamaged";
    case HoldReason::StopKeptBack: return "StopKeptBack";
    case HoldReason::StopLeftToUser: return "StopLeftToUser";
    case HoldReason::UndeclaredMove: return "UndeclaredMove";
    case HoldReason::ReadsOwed: return "ReadsOwed";
    case HoldReason::WindingDown: return "WindingDown";
    case HoldReason::DetachClosing: return "DetachClosing";
    case HoldReason::LateOrderLeftOpen: return "LateOrderLeftOpen";
    }
    return "?";
}

// The reasons an instance holds, with what their ends need. Written on the instance's loop only;
// which reasons are held may be asked from any thread (the host asks once the loop has ended).
class HoldReasons {
public:
    HoldReasons() = default;
    HoldReasons(const HoldReasons&) = delete;
    HoldReasons& operator=(const HoldReasons&) = delete;

    bool Has(HoldReason reason) const noexcept { return (m_mask.load(std::memory_order_acquire) & Bit(reason)) != 0; }
    void Add(HoldReason reason) noexcept { m_mask.fetch_or(Bit(reason), std::memory_order_acq_rel); }
    // Lifts the reason and forgets what it carried.
    void Remove(HoldReason reason) {
        m_mask.fetch_and(static_cast<std::uint32_t>(~Bit(reason)), std::memory_order_acq_rel);
        switch (reason) {
        case HoldReason::AccountLost: m_lostAccounts.clear(); break;
        case HoldReason::StopKeptBack: m_keptStop.reset(); break;
        case HoldReason::WindingDown: m_windDownReason.reset(); break;
        case HoldReason::ReadsOwed:
            m_failedReads = 0;
            m_nextReadAt.reset();
            break;
        case HoldReason::UserPause:
        case HoldReason::FailurePause:
        case HoldReason::LedgerRefused:
        case HoldReason::LedgerParked:
        case HoldReason::LedgerDamaged:
        case HoldReason::StopLeftToUser:
        case HoldReason::UndeclaredMove:
        case HoldReason::DetachClosing:
        case HoldReason::LateOrderLeftOpen: break;
        }
    }
    // Takes the reason out; true when it was held.
    bool Take(HoldReason reason) {
        const bool held = Has(reason);
        Remove(reason);
        return held;
    }

    // May a parked instance go on now: no reason that keeps it parked is held, and the way back
    // was saved when it parked. The reads owed after an outage are the resume's own first step.
    bool CanResume() const noexcept { return NoneHeld(KeepsParked) && m_resumeTrigger.has_value(); }
    bool MayOpenSet() const noexcept {
        return NoneHeld([](HoldReason reason) { return !LetsASetOpen(reason); });
    }
    // The first held reason that refuses the user's close; none when the close may go on.
    std::optional<HoldReason> RefusingUserClose() const noexcept {
        return FirstHeld([](HoldReason reason) { return !LetsTheUserClose(reason); });
    }
    // The first held reason that keeps a parked instance parked (the user's open is refused with it).
    std::optional<HoldReason> KeepingParked() const noexcept { return FirstHeld(KeepsParked); }

    // ---- AccountLost: which accounts are away ----
    // Counts the account as lost; the legs are read once it is back. Returns how many are away.
    std::int32_t LoseAccount(const std::string& account) {
        m_lostAccounts.insert(account);
        Add(HoldReason::AccountLost);
        Add(HoldReason::ReadsOwed);
        return LostCount();
    }
    // The account is back; the reason ends with the last one. Returns how many are still away.
    std::int32_t RegainAccount(const std::string& account) {
        m_lostAccounts.erase(account);
        if (m_lostAccounts.empty()) {
            Remove(HoldReason::AccountLost);
        }
        return LostCount();
    }
    std::int32_t LostCount() const noexcept { return static_cast<std::int32_t>(m_lostAccounts.size()); }

    // ---- The way back out of Paused, saved when the instance parked ----
    void SaveResumeTrigger(InstanceTrigger trigger) noexcept { m_resumeTrigger = trigger; }
    bool HasResumeTrigger() const noexcept { return m_resumeTrigger.has_value(); }
    std::optional<InstanceTrigger> TakeResumeTrigger() noexcept { return std::exchange(m_resumeTrigger, std::nullopt); }

    // ---- StopKeptBack: the stop's reason ----
    void KeepStopBack(StopReason reason) {
        Add(HoldReason::StopKeptBack);
        m_keptStop = reason;
    }
    std::optional<StopReason> KeptStop() const noexcept { return m_keptStop; }
    std::optional<StopReason> TakeKeptStop() {
        const auto kept = m_keptStop;
        Remove(HoldReason::StopKeptBack);
        return kept;
    }

    // ---- WindingDown: the stop's reason ----
    void StartWindDown(StopReason reason) {
        Add(HoldReason::WindingDown);
        m_windDownReason = reason;
    }
    std::optional<StopReason> WindDownReason() const noexcept { return m_windDownReason; }

    // ---- ReadsOwed: when the next read may be tried ----
    bool ReadDue(Norv::Base::Instant now) const noexcept { return !m_nextReadAt || now >= *m_nextReadAt; }
    // A read failed: the next waits the back-off for this many failures. Returns the count.
    std::int32_t ReadFailed(Norv::Base::Instant now, Norv::Base::TimeSpan (*backoff)(int)) {
        ++m_failedReads;
        m_nextReadAt = now + backoff(m_failedReads);
        return m_failedReads;
    }
    std::int32_t FailedReads() const noexcept { return m_failedReads; }

    // ---- A broker's close of a leg while parked: the survivor rule runs on the resume ----
    void OweSurvivorRule(OrderRole closedRole, Platforms::Abstractions::OrderEvent closed) {
        m_owedSurvivor = std::make_pair(closedRole, std::move(closed));
    }
    std::optional<std::pair<OrderRole, Platforms::Abstractions::OrderEvent>> TakeOwedSurvivorRule() {
        return std::exchange(m_owedSurvivor, std::nullopt);
    }

private:
    static constexpr std::uint32_t Bit(HoldReason reason) noexcept {
        return std::uint32_t{1} << static_cast<std::uint8_t>(reason);
    }
    // Whether no held reason answers yes; every held bit is asked, whatever reasons exist.
    template <typename Question>
    bool NoneHeld(Question question) const noexcept {
        return !FirstHeld(question).has_value();
    }
    template <typename Question>
    std::optional<HoldReason> FirstHeld(Question question) const noexcept {
        const std::uint32_t mask = m_mask.load(std::memory_order_acquire);
        for (std::uint8_t i = 0; i < 32; ++i) {
            if ((mask & (std::uint32_t{1} << i)) != 0 && question(static_cast<HoldReason>(i))) {
                return static_cast<HoldReason>(i);
            }
        }
        return std::nullopt;
    }

    std::atomic<std::uint32_t> m_mask{0};
    std::set<std::string> m_lostAccounts;
    std::optional<InstanceTrigger> m_resumeTrigger;
    std::optional<StopReason> m_keptStop;
    std::optional<StopReason> m_windDownReason;
    std::int32_t m_failedReads = 0;
    std::optional<Norv::Base::Instant> m_nextReadAt;
    std::optional<std::pair<OrderRole, Platforms::Abstractions::OrderEvent>> m_owedSurvivor;
};

} // namespace Norv::Vorerev::Engine::Hedging
