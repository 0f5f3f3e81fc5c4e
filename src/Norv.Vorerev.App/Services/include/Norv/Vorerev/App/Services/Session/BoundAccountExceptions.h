#pragma once

#include "Norv/Base/Exceptions.h"

#include <string>

namespace Norv::Vorerev::App::Services {

// The session already holds as many bound accounts as it may.
class MaxAccountsReachedException : public Norv::Base::InvalidOperationException {
public:
    explicit MaxAccountsReachedException(int limit)
        : InvalidOperationException("Maximum of " + std::to_string(limit) + " bound trading accounts has been reached."),
          m_limit(limit) {}

    int Limit() const noexcept { return m_limit; }

private:
    int m_limit;
};

// An account with this server (letter case ignored) and login is bound already; both as
// compared, trimmed.
class DuplicateAccountException : public Norv::Base::InvalidOperationException {
public:
    DuplicateAccountException(std::string server, std::string login)
        : InvalidOperationException("Account already exists for server '" + server + "' login '" + login + "'."),
          m_server(std::move(server)),
          m_login(std::move(login)) {}

    const std::string& Server() const noexcept { return m_server; }
    const std::string& Login() const noexcept { return m_login; }

private:
    std::string m_server;
    std::string m_login;
};

} // namespace Norv::Vorerev::App::Services
