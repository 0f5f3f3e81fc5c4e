// trade-server <config.json>: runs one simulated broker trade server on 127.0.0.1 until SIGINT/SIGTERM.
// Prints "port=<n> control=<m>" once listening.
// trade-server --hash-password: reads a password and an investor password (one per line) from stdin and
// prints the salt and keys for an account entry of the configuration.

#include "Norv/TradeServerSim/TradeServer.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

int HashPassword() {
    std::string password;
    std::string investor;
    std::getline(std::cin, password);
    std::getline(std::cin, investor);
    if (password.empty()) {
        std::cerr << "trade-server: give the password on the first line of stdin\n";
        return 2;
    }
    Norv::TradeServerSim::AccountConfig account;
    account.SetPasswords(password, investor);
    VorerevAPI::MT4Server::Protocol::Json out{{"salt", account.Salt}, {"passwordKey", account.PasswordKey}};
    if (!account.InvestorKey.empty()) {
        out["investorKey"] = account.InvestorKey;
    }
    std::cout << out.dump(2) << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--hash-password") {
        return HashPassword();
    }
    if (argc != 2) {
        std::cerr << "usage: trade-server <config.json> | trade-server --hash-password\n";
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // every thread started below inherits the mask
    try {
        Norv::TradeServerSim::TradeServer server(Norv::TradeServerSim::ServerConfig::Load(argv[1]));
        server.Start();
        std::printf("port=%d control=%d\n", server.Port(), server.ControlPort());
        std::fflush(stdout);
        int received = 0;
        sigwait(&signals, &received);
        server.Stop();
    } catch (const std::exception& ex) {
        std::cerr << "trade-server: " << ex.what() << "\n";
        return 1;
    }
    return 0;
}
