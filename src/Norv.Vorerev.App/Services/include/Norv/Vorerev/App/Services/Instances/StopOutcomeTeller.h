#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/Services/IToastService.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::Services::Instances {

// What a stop of the engine left to the user, told the same way wherever the stop was pressed
// (Home's console, the instance list, the instance screen).
class StopOutcomeTeller {
public:
    struct Refusal {
        std::string Role;    // "A", "B"
        std::string Reason;  // the broker's words
    };
    // One set that held an open leg when the stop was sent, as the ledger holds it after it.
    struct LeftSet {
        std::string SetId;
        bool Read = true;                   // its legs could be read
        bool StillOpen = false;             // a leg open, being closed or not yet confirmed
        std::vector<Refusal> CloseRefused;  // legs whose close the broker refused
    };

    // Every source may be absent: without orders nothing is read, without toasts nothing is shown.
    StopOutcomeTeller(std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                      std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                      std::shared_ptr<IToastService> toasts, std::shared_ptr<Norv::Base::ILogger> logger);

    // Block on the store: workers only.
    // The ids of the instance's sets with a leg open now; none when the ledger cannot be read.
    std::set<std::string> OpenSets(const std::string& instanceId) const;
    // Those sets after a stop that left legs to the user.
    std::vector<LeftSet> ReadLeft(const std::set<std::string>& setIds) const;

    // What the user is told: one text per set whose close the broker refused, with its words;
    // otherwise one that a leg is still open, also when nothing could be read (the engine said
    // it left one). Sets that turned out flat tell nothing.
    static std::vector<QString> Texts(const std::vector<LeftSet>& sets, const ITranslator& translator);
    // UI thread: the texts as danger toasts.
    void Tell(const std::vector<LeftSet>& sets, const ITranslator& translator) const;

    // The broker's words on a leg's failure: the order's own, else the newest event of one of
    // these kinds about the order (its message, else its status), else the leg's code or status.
    static std::string FailureReason(const State::Repositories::OrderRecord& leg,
                                     const std::vector<State::Repositories::StrategyEventRecord>& events,
                                     std::initializer_list<std::string_view> kinds);
    // "A" for a stored "A" or "LegA".
    static std::string RoleLetter(const std::string& role);
    // "leg A: Market is closed · leg B: …" in the translator's language.
    static QString LegReasons(const std::vector<Refusal>& legs, const ITranslator& translator);

private:
    std::shared_ptr<State::Repositories::IOrdersRepository> m_orders;
    std::shared_ptr<State::Repositories::IStrategyEventsRepository> m_events;
    std::shared_ptr<IToastService> m_toasts;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
};

} // namespace Norv::Vorerev::App::Services::Instances

namespace Norv::Vorerev::App::Services {
using Instances::StopOutcomeTeller;
}
