#pragma once

// One table of broker answers to the closes of one order, run through the engine's close loop and
// through the screens' closer: both must send the same requests, wait the same pauses, write the
// same failures and leave the order the same way.

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Testing/FakePlatform.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderResult.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Norv::Testing::CloseContract {

namespace Abs = Norv::Vorerev::Platforms::Abstractions;

struct Case {
    const char* Name;
    std::int32_t Max;                          // the close-failure count
    std::vector<Abs::CloseOrderResult> Answers;  // the broker's answers to the closes, in turn
    bool Listed;                               // the account lists the order whenever it is read
    bool FirstReadFails;                       // the first read of the account fails
    // Both closers:
    std::vector<std::optional<Base::Decimal>> Volumes;  // asked by each request (absent: the whole)
    std::vector<std::int64_t> GapsMs;                   // between one request and the next
    std::vector<std::string> Failed;                    // statuses of the "order.close_failed" rows
    std::string Status;                                 // the order's stored status at the end
    std::optional<Base::Decimal> Profit;                // summed, when the answers brought figures
};

inline Base::Decimal D(const char* text) { return Base::Decimal::Parse(text); }

// Every order here is 0.10 lots; the answers' times do not matter.
inline std::vector<Case> Cases(Base::Instant at) {
    using R = Abs::CloseOrderResult;
    const auto whole = R::Closed(D("0.10"), D("2001"), D("10"), at);
    const std::optional<Base::Decimal> all;
    return {
        {"closed at once", 3, {whole}, true, false, {all}, {}, {}, "Closed", D("10")},
        {"refused twice, then closed", 3, {R::Rejected("busy", at), R::Rejected("busy", at), whole}, true, false,
         {all, all, all}, {250, 500}, {"Rejected", "Rejected"}, "Closed", D("10")},
        {"refused to the last", 3, {R::Rejected("busy", at), R::Rejected("busy", at), R::Rejected("Market is closed", at)},
         true, false, {all, all, all}, {250, 500}, {"Rejected", "Rejected", "Rejected"}, "CloseFailed", std::nullopt},
        {"no link, then closed", 3, {R::Disconnected(at), whole}, true, false, {all, all}, {250}, {"Disconnected"},
         "Closed", D("10")},
        {"a time-out whose close went through", 3, {R::Timeout(at)}, false, false, {all}, {}, {}, "Closed",
         std::nullopt},
        {"a time-out, still listed, then closed", 3, {R::Timeout(at), whole}, true, false, {all, all}, {250},
         {"Timeout"}, "Closed", D("10")},
        {"a lost answer, the account unread, then closed", 3, {R::Unknown("Connection lost", at), whole}, false, true,
         {all, all}, {250}, {"Unknown"}, "Closed", D("10")},
        {"not found and no longer listed", 3, {R::OrderNotFound(at)}, false, false, {all}, {}, {}, "Closed",
         std::nullopt},
        {"not found but still listed, then closed", 3, {R::OrderNotFound(at), whole}, true, false, {all, all}, {250},
         {"OrderNotFound"}, "Closed", D("10")},
        {"a part, then the rest at once", 3,
         {R::PartiallyClosed(D("0.04"), D("2001"), D("4"), at), R::Closed(D("0.06"), D("2002"), D("12"), at)}, true,
         false, {all, D("0.06")}, {0}, {"PartiallyClosed"}, "Closed", D("16")},
        {"a part, a refusal, then the rest", 3,
         {R::PartiallyClosed(D("0.04"), D("2001"), D("4"), at), R::Rejected("busy", at),
          R::Closed(D("0.06"), D("2002"), D("12"), at)},
         true, false, {all, D("0.06"), D("0.06")}, {0, 500}, {"PartiallyClosed", "Rejected"}, "Closed", D("16")},
        {"a part at the only try", 1, {R::PartiallyClosed(D("0.04"), D("2001"), D("4"), at)}, true, false, {all}, {},
         {"PartiallyClosed"}, "CloseFailed", D("4")},
        {"a time-out at the only try, still listed", 1, {R::Timeout(at)}, true, false, {all}, {}, {"Timeout"},
         "CloseFailed", std::nullopt},
    };
}

// What the broker saw: each request's time on the test clock and the volume it asked for.
struct Seen {
    std::mutex Lock;
    std::vector<Base::Instant> At;
    std::vector<std::optional<Base::Decimal>> Volumes;

    std::vector<std::int64_t> GapsMs() {
        std::lock_guard guard(Lock);
        std::vector<std::int64_t> gaps;
        const auto ms = Base::TimeSpan::FromMilliseconds(1).Ticks();
        for (std::size_t i = 1; i < At.size(); ++i) gaps.push_back((At[i] - At[i - 1]).Ticks() / ms);
        return gaps;
    }
};

// Answers the order's closes from the case, in turn, and lists the order (as listed) when read.
inline std::shared_ptr<Seen> Script(FakePlatform& platform, const Case& c, Abs::PlatformOrderSnapshot listed,
                                    std::shared_ptr<Base::ManualTimeProvider> clock) {
    auto seen = std::make_shared<Seen>();
    auto answers = std::make_shared<std::vector<Abs::CloseOrderResult>>(c.Answers);
    platform.SetCloseHandler([seen, answers, clock](const Abs::CloseOrderRequest& request) {
        std::lock_guard guard(seen->Lock);
        const auto index = seen->At.size();
        seen->At.push_back(clock->GetUtcNow());
        seen->Volumes.push_back(request.Volume);
        if (index >= answers->size()) throw std::logic_error("a close beyond the case's answers");
        return (*answers)[index];
    });
    platform.SetOpenOrders(c.Listed ? std::vector<Abs::PlatformOrderSnapshot>{listed}
                                    : std::vector<Abs::PlatformOrderSnapshot>{});
    if (c.FirstReadFails) {
        platform.EnqueueFailure(FakePlatformOperation::QueryOpenOrders, std::runtime_error("link down"));
    }
    return seen;
}

// Runs work on another thread and lets each of its pauses pass on the test clock, 250 ms at a time.
inline void RunPassingPauses(Base::ManualTimeProvider& clock, const std::function<void()>& work) {
    auto pending = std::async(std::launch::async, work);
    while (pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (clock.WaitersCount() > 0) {
            clock.Advance(Base::TimeSpan::FromMilliseconds(250));
        } else {
            std::this_thread::yield();
        }
    }
    pending.get();
}

// The status named in a failure row's payload.
inline std::string StatusIn(const std::string& payload) {
    const std::string key = R"("status":")";
    const auto at = payload.find(key);
    if (at == std::string::npos) return "<none>";
    const auto from = at + key.size();
    return payload.substr(from, payload.find('"', from) - from);
}

} // namespace Norv::Testing::CloseContract
