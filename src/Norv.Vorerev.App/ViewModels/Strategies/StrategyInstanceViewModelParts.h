#pragma once

// What the files of the instance screen's view model share: the state posted work checks, the
// legs' quote feed and the text helpers. Private to those files.

#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyInstanceViewModel.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceStateMapper.h"

#include <QList>
#include <QString>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::ViewModels::Strategies {

using Norv::Base::Decimal;
using Norv::Base::FormatArg;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Engine::StrategyInstanceStatus;
using Services::StrategyInstanceItem;
using Services::StrategyInstanceState;
using Services::StrategyInstanceStateMapper;
using Services::StrategyInstanceStateMapping;

namespace InstanceViewParts {

inline QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString Number(const Decimal& value, std::string_view format) {
    return Utf8(Norv::Base::FormatNumber(value, format));
}

inline bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

// ASCII letters folded; the symbol rules compare without regard to case.
inline QString Upper(const QString& text) { return text.toUpper(); }

// A figure that could not be read.
inline const QString UnreadFigure = QStringLiteral("—");

} // namespace InstanceViewParts

// What posted work checks before it touches the view model; Alive and Owner belong to the UI
// thread. The newest guard report waits here for the UI queue.
struct StrategyInstanceViewModel::Shared {
    StrategyInstanceViewModel* Owner = nullptr;
    std::shared_ptr<IUiPost> Ui;
    bool Alive = true;

    std::mutex Mutex;
    std::optional<Engine::Deciders::EntryGuardSnapshot> PendingReport;
};

// The quotes of the legs, worked on the platforms' threads; the UI queue takes the newest state
// once per burst.
struct StrategyInstanceViewModel::Feed {
    std::mutex Mutex;
    bool Closed = false;
    bool Posted = false;
    Decimal Point;
    std::vector<std::optional<LegQuote>> Quotes;
    QList<double> Long;
    QList<double> Short;
    std::optional<Decimal> ALongPips;
    std::optional<Decimal> AShortPips;
    std::vector<Norv::Base::Subscription> Subscriptions;
    // Per leg: a quote subscription refused while its account was down is asked for again
    // when the account is back; one attempt at a time, and once more when the account came
    // back while an attempt was failing.
    struct LegSubscription {
        bool Subscribed = false;
        bool InFlight = false;
        bool Again = false;
    };
    std::vector<LegSubscription> Legs;

    // Blocks on the broker's answer: a worker's call.
    void SubscribeLeg(int leg, const std::shared_ptr<Platforms::Abstractions::IPlatformApi>& platform,
                      const std::string& symbol, const std::shared_ptr<StrategyInstanceViewModel::Shared>& shared,
                      const std::shared_ptr<Feed>& self, const std::shared_ptr<Norv::Base::ILogger>& logger);
    void Tick(int leg, const Decimal& bid, const Decimal& ask, const Instant& at,
              const std::shared_ptr<StrategyInstanceViewModel::Shared>& shared, const std::shared_ptr<Feed>& self);
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
