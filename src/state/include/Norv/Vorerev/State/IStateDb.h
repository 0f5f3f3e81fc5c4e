#pragma once

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/IDisposable.h"
#include "Norv/Vorerev/State/StateRecoveryNotice.h"
#include "Norv/Vorerev/State/StateStorageShortfall.h"

#include <concepts>
#include <functional>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace Norv::Sqlite {
class Connection;
}

namespace Norv::Vorerev::State {

using StateOperation = std::function<void(Norv::Sqlite::Connection&, std::stop_token)>;

// The state database. Every repository operation runs through Execute, one at a time on the
// one open connection.
class IStateDb : public Norv::Base::IDisposable {
public:
    ~IStateDb() override = default;

    // Opens the database on first use, then runs op with the connection; returns when op has
    // finished. An op that calls Execute again from its own thread gets the same connection at
    // once, inside whatever transaction it opened. ArgumentNullException naming "op" for an empty op.
    virtual void Execute(const StateOperation& op, std::stop_token token = {}) = 0;

    // The same for an operation with a result.
    template<class F>
        requires std::invocable<F&, Norv::Sqlite::Connection&, std::stop_token> &&
                 (!std::is_void_v<std::invoke_result_t<F&, Norv::Sqlite::Connection&, std::stop_token>>)
    auto Execute(F&& op, std::stop_token token = {})
        -> std::invoke_result_t<F&, Norv::Sqlite::Connection&, std::stop_token> {
        using Result = std::invoke_result_t<F&, Norv::Sqlite::Connection&, std::stop_token>;
        if constexpr (std::is_constructible_v<bool, const F&>) {
            if (!static_cast<bool>(op)) throw Norv::Base::ArgumentNullException("op");
        }
        std::optional<Result> result;
        Execute(StateOperation([&](Norv::Sqlite::Connection& connection, std::stop_token inner) {
                    result.emplace(op(connection, std::move(inner)));
                }),
                std::move(token));
        return std::move(*result);
    }

    // What the last opening did with a damaged file, once: the call clears it. None when the
    // file opened as it was.
    virtual std::optional<StateRecoveryNotice> TakeRecoveryNotice() { return std::nullopt; }

    // Called, on whatever thread finds it, when a notice arrives after the opening has returned
    // (the check of a large ledger runs after it); TakeRecoveryNotice then has it. Replaces the
    // previous listener; an empty one removes it.
    virtual void SetRecoveryNoticeListener(std::function<void()> listener) { (void)listener; }

    // Set by an opening whose data folder has less free space than the ledger's working room,
    // cleared by one that finds the room; none before the first opening.
    virtual std::optional<StateStorageShortfall> StorageShortfall() const { return std::nullopt; }

    // Closes the connection; the object is not used afterwards.
    void Dispose() override = 0;
};

} // namespace Norv::Vorerev::State
