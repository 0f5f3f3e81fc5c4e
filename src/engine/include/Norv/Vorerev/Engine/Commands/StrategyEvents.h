#pragma once

#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ObservableHub.h"
#include "Norv/Vorerev/Engine/Commands/IStrategyEventPublisher.h"
#include "Norv/Vorerev/Engine/Commands/IStrategyEvents.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace Norv::Vorerev::Engine {

// The one publisher of lifecycle events and entry-guard snapshots (a singleton of the engine).
// A guard snapshot whose verdicts equal those of the snapshot published just before it is
// dropped, so a strategy evaluating on every quote does not flood the screens. An observer that
// throws is logged and skipped: the others still get the value and the publisher's caller
// (possibly the trading loop) never sees the failure. After Dispose both streams are completed
// and publishing is a silent no-op.
class StrategyEvents final : public IStrategyEvents, public IStrategyEventPublisher, public Norv::Base::IDisposable {
public:
    explicit StrategyEvents(std::shared_ptr<Norv::Base::ILogger> logger = nullptr);
    ~StrategyEvents() override;

    StrategyEvents(const StrategyEvents&) = delete;
    StrategyEvents& operator=(const StrategyEvents&) = delete;

    Norv::Base::IObservable<StrategyLifecycleEvent>& LifecycleEvents() override { return m_lifecycle; }
    Norv::Base::IObservable<Deciders::EntryGuardSnapshot>& EntryGuardSnapshots() override { return m_guards; }

    void Publish(const StrategyLifecycleEvent& evt) override;
    void Publish(const Deciders::EntryGuardSnapshot& snapshot) override;

    void Dispose() override;

    // Same instance id and, position by position, the same guard id, state and texts; At is ignored.
    static bool SameEvaluations(const Deciders::EntryGuardSnapshot& a, const Deciders::EntryGuardSnapshot& b) noexcept;

private:
    // A hub that, once completed, answers a new subscriber with completion at once.
    template<class T>
    class Stream final : public Norv::Base::IObservable<T> {
    public:
        using Norv::Base::IObservable<T>::Subscribe;

        explicit Stream(std::shared_ptr<Norv::Base::ILogger> logger) : m_hub(std::move(logger)) {}

        Norv::Base::Subscription Subscribe(std::shared_ptr<Norv::Base::IObserver<T>> observer) override {
            if (!observer) throw Norv::Base::ArgumentNullException("observer");
            {
                std::lock_guard lock(m_gate);
                if (!m_completed) return m_hub.Subscribe(std::move(observer));
            }
            observer->OnCompleted();
            return {};
        }

        void Publish(const T& value) { m_hub.Publish(value); }

        void Complete() {
            {
                std::lock_guard lock(m_gate);
                m_completed = true;
            }
            m_hub.Complete();
        }

    private:
        std::mutex m_gate;
        bool m_completed = false;
        Norv::Base::ObservableHub<T> m_hub;
    };

    Stream<StrategyLifecycleEvent> m_lifecycle;
    Stream<Deciders::EntryGuardSnapshot> m_guards;
    std::mutex m_gate;  // guards m_lastSnapshot
    std::optional<Deciders::EntryGuardSnapshot> m_lastSnapshot;
    std::atomic<int> m_disposed{0};
};

} // namespace Norv::Vorerev::Engine
