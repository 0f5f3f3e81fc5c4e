#pragma once

#include "Norv/Vorerev/Core/AccountId.h"

#include <memory>
#include <ostream>
#include <string>
#include <variant>

namespace Norv::Vorerev::Platforms::Abstractions {

class IPlatformApi;

// The coming and going of bound accounts, as the local trading session announces it.
class AccountsChangedEvent {
public:
    // An account was bound; equality is by identity of its platform object.
    struct Added {
        std::shared_ptr<IPlatformApi> Account{};

        std::string ToString() const;
        friend bool operator==(const Added&, const Added&) = default;
    };

    // The account with this id was removed.
    struct Removed {
        Core::AccountId AccountId{};

        std::string ToString() const;
        friend bool operator==(const Removed&, const Removed&) = default;
    };

    using Case = std::variant<Added, Removed>;

    AccountsChangedEvent(Added value) : m_case(std::move(value)) {}
    AccountsChangedEvent(Removed value) : m_case(std::move(value)) {}

    const Case& Get() const noexcept { return m_case; }
    template<class T>
    bool Is() const noexcept { return std::holds_alternative<T>(m_case); }
    template<class T>
    const T* As() const noexcept { return std::get_if<T>(&m_case); }

    std::string ToString() const;

    friend bool operator==(const AccountsChangedEvent&, const AccountsChangedEvent&) = default;
    friend std::ostream& operator<<(std::ostream& out, const AccountsChangedEvent& value) {
        return out << value.ToString();
    }

private:
    Case m_case;
};

} // namespace Norv::Vorerev::Platforms::Abstractions
