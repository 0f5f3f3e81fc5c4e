// The scenario fixture the program's full-UI tests share: two simulated trade servers, the local
// backend, the program on the offscreen platform, and the steps a user takes through its screens.
#pragma once

#include "Norv/Base/ServiceProvider.h"
#include "Norv/Base/SystemTimeProvider.h"
#include "Norv/Sqlite/Backup.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/TradeServerSim/TradeServer.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/App/Shell/AppHost.h"
#include "Norv/Vorerev/App/ViewModels/Login/DeviceLoginViewModel.h"
#include "Norv/Vorerev/App/ViewModels/RootViewModel.h"
#include "Norv/Vorerev/App/ViewModels/ShellViewModel.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"
#include "Norv/Vorerev/State/Repositories/IExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"
#include "Norv/Vorerev/Tools/Backend/LocalBackendServer.h"
#include "Norv/Vorerev/Tools/Backend/LocalWsBackend.h"
#include "VorerevAPI/MT4Server/FrameSocket.h"

#include "AppE2eSupport.h"
#include "Norv/Testing/TempDir.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Norv::Testing::AppE2e {

namespace Vm = Norv::Vorerev::App::ViewModels;
namespace Backend = Norv::Vorerev::Tools::Backend;
namespace Sim = Norv::TradeServerSim;
using Json = VorerevAPI::MT4Server::Protocol::Json;
using Norv::Vorerev::App::Shell::AppHost;

// One broker: a trade server with one account and gold, prices moved only through its control
// channel, as the run script's servers are.
class SimBroker {
public:
    SimBroker(std::string company, std::string name, int login, std::string password)
        : Company(std::move(company)), Name(std::move(name)), Login(login), Password(std::move(password)) {
        Sim::ServerConfig config;
        config.Name = Name;
        config.Port = 0;
        config.ControlPort = 0;
        config.Quotes.Interval = Norv::Base::TimeSpan::Zero();
        Sim::GroupConfig group;
        group.Name = "std";
        group.Securities = {VorerevAPI::MT4Server::ConGroupSec{1, 1, 1, 10000, 1}};
        config.Groups.push_back(group);
        Sim::SymbolConfig gold;
        gold.Name = "XAUUSD";
        gold.Digits = 2;
        gold.ContractSize = 100;
        gold.MarginCurrency = "USD";
        gold.ProfitCurrency = "USD";
        gold.InitialBid = Norv::Base::Decimal::Parse("2000.00");
        gold.SpreadPoints = 10;
        config.Symbols.push_back(gold);
        Sim::AccountConfig account;
        account.Login = login;
        account.Name = "Hedge " + Name;
        account.SetPasswords(Password);
        account.Currency = "USD";
        account.Leverage = 100;
        account.Balance = Norv::Base::Decimal::Parse("100000.00");
        account.Group = "std";
        config.Accounts.push_back(account);
        Server = std::make_unique<Sim::TradeServer>(std::move(config), std::make_shared<Norv::Base::SystemTimeProvider>());
        Server->Start();
        m_control = VorerevAPI::MT4Server::FrameSocket::Connect("127.0.0.1", Server->ControlPort(),
                                                                std::chrono::seconds(2));
    }
    ~SimBroker() {
        m_control->Shutdown();
        Server->Stop();
    }
    SimBroker(const SimBroker&) = delete;
    SimBroker& operator=(const SimBroker&) = delete;

    std::string Address() const { return "127.0.0.1:" + std::to_string(Server->Port()); }

    // One command over the control channel; its reply's "ok".
    bool Control(Json command) {
        command["id"] = ++m_nextId;
        m_control->Send(command);
        const auto reply = m_control->Receive();
        return reply && reply->value("ok", false);
    }
    bool Quote(const char* bid, const char* ask) {
        return Control({{"op", "setQuote"}, {"symbol", "XAUUSD"}, {"bid", bid}, {"ask", ask}});
    }
    std::size_t OpenOrderCount() const {
        std::size_t count = 0;
        for (const auto& order : Server->OpenOrdersSnapshot(Login)) {
            const int type = order.at("type").get<int>();
            if (type == 0 || type == 1) ++count;
        }
        return count;
    }

    const std::string Company;
    const std::string Name;
    const int Login;
    const std::string Password;
    std::unique_ptr<Sim::TradeServer> Server;

private:
    std::unique_ptr<VorerevAPI::MT4Server::FrameSocket> m_control;
    int m_nextId = 0;
};

// Quotes to each server over control connections of its own, each from a thread of its own
// and as fast as the server answers it. Both bids alternate, so every quote moves the basis,
// which stays a few points either side of nought, far outside the entry band: the instance keeps
// waiting.
class QuoteFlood {
public:
    explicit QuoteFlood(std::initializer_list<SimBroker*> brokers, int connectionsEach = 4) {
        for (SimBroker* broker : brokers) {
            for (int connection = 0; connection < connectionsEach; ++connection) {
                auto socket = VorerevAPI::MT4Server::FrameSocket::Connect("127.0.0.1", broker->Server->ControlPort(),
                                                                          std::chrono::seconds(2));
                m_threads.emplace_back([this, socket = std::move(socket)](std::stop_token stop) {
                    bool up = false;
                    for (int id = 1; !stop.stop_requested(); ++id) {
                        up = !up;
                        socket->Send(Json{{"op", "setQuote"},
                                          {"symbol", "XAUUSD"},
                                          {"bid", up ? "2000.00" : "2000.03"},
                                          {"ask", up ? "2000.10" : "2000.13"},
                                          {"id", id}});
                        const auto reply = socket->Receive();
                        if (!reply || !reply->value("ok", false)) {
                            m_failed = true;
                            return;
                        }
                        m_sent.fetch_add(1, std::memory_order_relaxed);
                    }
                    socket->Shutdown();
                });
            }
        }
    }
    ~QuoteFlood() { Stop(); }
    QuoteFlood(const QuoteFlood&) = delete;
    QuoteFlood& operator=(const QuoteFlood&) = delete;

    void Stop() {
        for (auto& thread : m_threads) thread.request_stop();
        for (auto& thread : m_threads) {
            if (thread.joinable()) thread.join();
        }
    }
    std::uint64_t Sent() const { return m_sent.load(); }
    bool Failed() const { return m_failed.load(); }

private:
    std::atomic<std::uint64_t> m_sent{0};
    std::atomic<bool> m_failed{false};
    std::vector<std::jthread> m_threads;
};

class AppScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_live.SetBrokerDirectory({
            {m_brokerA.Company, {{m_brokerA.Name, {m_brokerA.Address()}}}},
            {m_brokerB.Company, {{m_brokerB.Name, {m_brokerB.Address()}}}},
        });
        ASSERT_NO_FATAL_FAILURE(m_backend.Listen());
        // Both servers agree until a test moves them.
        ASSERT_TRUE(m_brokerA.Quote("2000.00", "2000.10"));
        ASSERT_TRUE(m_brokerB.Quote("2000.00", "2000.10"));
    }

    void StartHost(std::optional<std::chrono::milliseconds> shutdownLimit = std::nullopt) {
        auto options = m_backend.HostOptions(m_launcher);
        options.ShutdownLimit = shutdownLimit;
        m_host = std::make_unique<AppHost>(std::move(options));
        m_host->Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host->MainWindow()));
    }

    // Work the screens handed to worker threads resumes on this thread's event loop; it runs
    // before the program goes, or its coroutine frames are never freed.
    static void Settle() {
        PumpUntil([] { return Norv::Vorerev::App::WaitForOffThreadCalls(std::chrono::milliseconds(0)); }, 60000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    void TearDown() override {
        if (m_host) {
            Settle();
            m_host->Stop();
            Settle();
            m_host.reset();
        }
    }

    QQuickWindow* Window() const { return qobject_cast<QQuickWindow*>(m_host->MainWindow()); }
    QQuickItem* Content() const { return Window() ? Window()->contentItem() : nullptr; }

    // The first item of that name below `item` that is on screen: hidden layers and closed
    // popups hold items of the same names.
    static QQuickItem* Shown(QQuickItem* item, const QString& name) {
        if (!item || !item->isVisible()) return nullptr;
        if (item->objectName() == name && item->width() > 0 && item->height() > 0) return item;
        for (QQuickItem* child : item->childItems()) {
            if (auto* found = Shown(child, name)) return found;
        }
        return nullptr;
    }
    static QQuickItem* Shown(QQuickItem* item, std::initializer_list<const char*> path) {
        for (const char* name : path) {
            item = Shown(item, QString::fromLatin1(name));
            if (!item) return nullptr;
        }
        return item;
    }
    QQuickItem* Shown(std::initializer_list<const char*> path) const { return Shown(Content(), path); }

    // Waits until the path is on screen.
    QQuickItem* WaitShown(std::initializer_list<const char*> path, int limitMs = 60000) const {
        QQuickItem* found = nullptr;
        PumpUntil([&] { return (found = Shown(path)) != nullptr; }, limitMs);
        return found;
    }

    static std::string Describe(std::initializer_list<const char*> path) {
        std::string text;
        for (const char* name : path) text += std::string(text.empty() ? "" : "/") + name;
        return text;
    }

    // The item's centre in the window, brought into view first by wheel turns over the
    // scrolling area it sits in.
    QPoint CentreOf(QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void ScrollIntoView(QQuickItem* item, QQuickItem* viewport) {
        if (!viewport || !viewport->isAncestorOf(item)) return;
        for (int turn = 0; turn < 40; ++turn) {
            const QRectF view = viewport->mapRectToScene(QRectF(0, 0, viewport->width(), viewport->height()));
            const QPointF centre = CentreOf(item);
            if (view.contains(centre)) return;
            const int delta = centre.y() > view.bottom() ? -120 : 120;
            const QPointF at = view.center();
            QWheelEvent wheel(at, Window()->mapToGlobal(at), QPoint(0, 0), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            const QPoint before = CentreOf(item);
            QCoreApplication::sendEvent(Window(), &wheel);
            if (!PumpUntil([&] { return CentreOf(item) != before; }, 60000)) return;
        }
    }
    // Layouts place an item at their next polish: a row just shown can be found before then,
    // still at its old place, and a click there lands beside it.
    bool Settled() const {
        return PumpUntil([&] { return !QQuickTest::qIsPolishScheduled(Window()); }, 60000);
    }
    void Click(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(Settled()) << "the window's layout never settled";
        ScrollIntoView(item, Shown({"WizardContentScroll"}));
        ASSERT_TRUE(Settled()) << "the window's layout never settled";
        QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, CentreOf(item));
    }
    void Click(std::initializer_list<const char*> path) {
        QQuickItem* item = WaitShown(path);
        ASSERT_NE(item, nullptr) << Describe(path) << " is not on screen";
        ASSERT_TRUE(PumpUntil([&] { return item->isEnabled(); }, 60000)) << Describe(path) << " stays disabled";
        Click(item);
    }
    void Type(const QString& text) {
        for (const QChar c : text) QTest::keyClick(Window(), c.toLatin1());
    }
    // Clicks into the box, clears it and types the text.
    void TypeInto(std::initializer_list<const char*> path, const QString& text) {
        Click(path);
        QTest::keyClick(Window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Window(), Qt::Key_Backspace);
        Type(text);
    }

    static QString TextOf(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

    // Whether the item's text, or that of a shown item below it, contains `text`.
    static bool HoldsText(QQuickItem* item, const QString& text) {
        if (!item->isVisible()) return false;
        if (item->property("text").toString().contains(text)) return true;
        for (QQuickItem* child : item->childItems()) {
            if (HoldsText(child, text)) return true;
        }
        return false;
    }
    // The first shown item of that name below `item` that holds the text.
    static QQuickItem* ShownWithText(QQuickItem* item, const QString& name, const QString& text) {
        if (!item || !item->isVisible()) return nullptr;
        if (item->objectName() == name && item->width() > 0 && HoldsText(item, text)) return item;
        for (QQuickItem* child : item->childItems()) {
            if (auto* found = ShownWithText(child, name, text)) return found;
        }
        return nullptr;
    }

    // Opens a search select by its trigger, types the query into its search box and clicks the
    // option showing `option`.
    void PickFromSearch(QQuickItem* select, const QString& query, const QString& option) {
        ASSERT_NE(select, nullptr);
        Click(Shown(select, QStringLiteral("Trigger")));
        QQuickItem* frame = WaitShown({"PopupFrame"});
        ASSERT_NE(frame, nullptr) << "the search list did not open";
        Click(Shown(frame, QStringLiteral("SearchBox")));
        Type(query);
        QQuickItem* row = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            return (row = ShownWithText(Shown({"PopupFrame"}), QStringLiteral("OptionRow"), option)) != nullptr;
        })) << "no option " << option.toStdString() << " for " << query.toStdString();
        Click(row);
        ASSERT_TRUE(PumpUntil([&] { return Shown({"PopupFrame"}) == nullptr; }, 60000)) << "the search list stayed open";
    }

    // ---- sign in
    std::shared_ptr<Vm::ScreenModelBase> Current() const {
        return m_host->Services()->GetRequiredService<Vm::RootViewModel>()->CurrentViewModel();
    }

    // Pairs through the approval page, in English, and waits for the shell.
    void SignIn() {
        m_host->Services()->GetRequiredService<Norv::Vorerev::App::AppSettingsViewModel>()->SetLanguage(
            Norv::Vorerev::App::AppLanguage::English);
        // The button opens the approval page once the screen holds a code the backend issued
        // and this run has not approved yet (the backend lists its codes in no order of issue).
        std::string code;
        const auto fresh = [&] {
            const auto issued = m_server.PairingCodes();
            code = TextOf(Shown({"PairingCode"})).toStdString();
            return Shown({"OpenInBrowserButton"}) && std::find(issued.begin(), issued.end(), code) != issued.end() &&
                   std::find(m_approvedCodes.begin(), m_approvedCodes.end(), code) == m_approvedCodes.end();
        };
        ASSERT_TRUE(PumpUntil(fresh)) << "no fresh pairing code on screen: shown " << code << ", issued "
                                      << ::testing::PrintToString(m_server.PairingCodes());
        m_approvedCodes.push_back(code);
        m_launcher->Opened.clear();
        Click({"OpenInBrowserButton"});
        ASSERT_TRUE(PumpUntil([&] { return !m_launcher->Opened.empty(); }, 60000));
        EXPECT_EQ(PostApproval(m_launcher->Opened.front(), QString::fromStdString(code)), 200);
        ASSERT_TRUE(PumpUntil([&] { return std::dynamic_pointer_cast<Vm::ShellViewModel>(Current()) != nullptr; }))
            << "the shell did not appear";
        ASSERT_NE(WaitShown({"WalletPill"}), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return m_live.OpenSessionCount() > 0; })) << "no live session";
    }

    // ---- Home: binding an account found through the broker search
    void BindAccount(const SimBroker& broker, const QString& query) {
        Click({"HomeTab"});
        Click({"HomePage", "BindButton"});
        QQuickItem* modal = WaitShown({"BindModal", "Card"});
        ASSERT_NE(modal, nullptr) << "the bind dialog did not open";
        PickFromSearch(Shown(modal, QStringLiteral("ServerSelect")), query, QString::fromStdString(broker.Name));
        TypeInto({"BindModal", "LoginInput"}, QString::number(broker.Login));
        TypeInto({"BindModal", "PasswordInput"}, QString::fromStdString(broker.Password));
        Click({"BindModal", "TestButton"});
        ASSERT_NE(WaitShown({"BindModal", "SuccessText"}, 20000), nullptr)
            << "the connection test did not pass: " << TextOf(Shown({"BindModal", "ErrorBox"})).toStdString();
        Click({"BindModal", "ConfirmButton"});
        ASSERT_TRUE(PumpUntil([&] { return Shown({"BindModal", "Card"}) == nullptr; }, 60000))
            << "the bind dialog stayed open";
        ASSERT_NE(WaitShown({"HomePage", "AccountList"}), nullptr);
        ASSERT_TRUE(PumpUntil([&] {
            return ShownWithText(Shown({"HomePage", "AccountList"}), QStringLiteral("AccountRow"),
                                 QString::number(broker.Login)) != nullptr;
        })) << "the bound account is not listed";
    }

    // ---- Strategy: the wizard from Configure to Start
    // Closing a set must not wait for minutes, and the servers' basis opening up at once must
    // not count as a jump. `beforeStart` runs just before the click on Start.
    void CreateInstance(const std::function<void()>& beforeStart = {}) {
        Click({"StrategyTab"});
        Click({"StrategyPage", "CatalogCard_0", "ConfigureButton"});
        ASSERT_NE(WaitShown({"WizardLayer", "AccountsStep"}), nullptr) << "the wizard did not open";

        const std::vector<std::pair<const char*, const SimBroker*>> legs{{"LegASlot", &m_brokerA},
                                                                          {"LegBSlot", &m_brokerB}};
        for (const auto& leg : legs) {
            // Named, not bound: the lambdas below capture them.
            const char* const slot = leg.first;
            const SimBroker* const broker = leg.second;
            if (HasFatalFailure()) return;
            SCOPED_TRACE(slot);
            Click({"AccountsStep", slot, "AccountCombo"});
            QQuickItem* item = nullptr;
            ASSERT_TRUE(PumpUntil([&] {
                return (item = ShownWithText(Content(), QStringLiteral("AccountItem"), QString::number(broker->Login))) !=
                       nullptr;
            })) << "the account list did not open";
            Click(item);
            ASSERT_TRUE(PumpUntil([&] {
                QQuickItem* combo = Shown({"AccountsStep", slot, "AccountCombo"});
                return combo && HoldsText(combo, QString::number(broker->Login));
            }, 60000)) << "the leg did not take the account";
            PickFromSearch(Shown({"AccountsStep", slot, "SymbolPicker"}), QStringLiteral("XAU"), QStringLiteral("XAUUSD"));
        }

        for (int step = 0; step < 8 && Shown({"WizardLayer"}) && !HasFatalFailure(); ++step) {
            if (QQuickItem* toggle = Shown({"ExitSurvivorStep", "MinHoldingToggle"})) {
                if (toggle->property("isToggled").toBool()) Click(Shown(toggle, QStringLiteral("Track")));
                ASSERT_TRUE(PumpUntil([&] { return !toggle->property("isToggled").toBool(); }, 60000));
            }
            if (QQuickItem* toggle = Shown({"RiskGuardsStep", "BasisJumpToggle"})) {
                if (toggle->property("isToggled").toBool()) Click(Shown(toggle, QStringLiteral("Track")));
                ASSERT_TRUE(PumpUntil([&] { return !toggle->property("isToggled").toBool(); }, 60000));
            }
            if (QQuickItem* review = Shown({"WizardLayer", "ReviewCard"})) {
                ReadReview(review);
                if (beforeStart) beforeStart();
            }
            const QString progress = TextOf(Shown({"WizardLayer", "Footer", "ProgressText"}));
            Click({"WizardLayer", "Footer", "NextButton"});
            PumpUntil([&] {
                return !Shown({"WizardLayer"}) || TextOf(Shown({"WizardLayer", "Footer", "ProgressText"})) != progress ||
                       Shown({"WizardLayer", "StartErrorBanner"});
            }, 20000);
            ASSERT_EQ(Shown({"WizardLayer", "StartErrorBanner"}), nullptr) << "the start failed";
        }
        ASSERT_EQ(Shown({"WizardLayer"}), nullptr) << "the wizard did not close after Start";
    }

    // What the review step showed before Start, as read off its card.
    struct Review {
        QString LegA, LegB;          // "<symbol> · <lot> lot"
        QString AccountA, AccountB;  // "#<login> · …"
        QString Direction, EntryBand, MaxSpread, MaxQuoteAge;
    };
    void ReadReview(QQuickItem* card) {
        const auto property = [&](const char* name, const char* key) {
            QQuickItem* item = Shown(card, QString::fromLatin1(name));
            return item ? item->property(key).toString() : QString();
        };
        m_review = Review{property("LegCardA", "symLot"),      property("LegCardB", "symLot"),
                          property("LegCardA", "subtitle"),    property("LegCardB", "subtitle"),
                          property("DirectionCell", "value"),  property("EntryBandCell", "value"),
                          property("MaxSpreadCell", "value"),  property("MaxQuoteAgeCell", "value")};
    }

    // The program started, signed in, one account bound on each server and an instance started
    // from the wizard.
    void StartAnInstanceOnBothServers(std::optional<std::chrono::milliseconds> shutdownLimit = std::nullopt) {
        ASSERT_NO_FATAL_FAILURE(StartHost(shutdownLimit));
        ASSERT_NO_FATAL_FAILURE(SignIn());
        ASSERT_NO_FATAL_FAILURE(BindAccount(m_brokerA, QStringLiteral("Simulator A")));
        ASSERT_NO_FATAL_FAILURE(BindAccount(m_brokerB, QStringLiteral("Simulator B")));
        ASSERT_NO_FATAL_FAILURE(CreateInstance());
    }
    // The same, then the new instance's card shown and the id it shows.
    void StartAnInstanceAndReadItsId(std::string& instanceId) {
        ASSERT_NO_FATAL_FAILURE(StartAnInstanceOnBothServers());
        ASSERT_TRUE(PumpUntil([&] { return Card() != nullptr; })) << "no card for the new instance";
        instanceId = TextOf(Shown(Card(), {"InstanceCell", "Value"})).toStdString();
        ASSERT_FALSE(instanceId.empty());
    }

    // The user menu at the pill, then its sign-out entry.
    void SignOut() {
        QQuickItem* pill = WaitShown({"WalletPill"});
        ASSERT_NE(pill, nullptr);
        // The pill's owner holds the menu.
        QObject* menu = pill->parentItem()->property("menu").value<QObject*>();
        ASSERT_NE(menu, nullptr);
        Click(pill);
        ASSERT_TRUE(PumpUntil([&] { return menu->property("opened").toBool(); }, 60000)) << "the user menu did not open";
        QQuickItem* item = WaitShown({"SignOutItem"});
        ASSERT_NE(item, nullptr);
        Click(item);
        // With open legs the program asks first: signing out anyway is the second choice.
        ASSERT_TRUE(PumpUntil([&] {
            if (std::dynamic_pointer_cast<Vm::Login::DeviceLoginViewModel>(Current()) != nullptr) return true;
            if (QQuickWindow* question = ModalAlert(50)) {
                QQuickItem* button = Shown(question->contentItem(), QStringLiteral("SecondaryButton"));
                if (button) {
                    QTest::mouseClick(question, Qt::LeftButton, Qt::NoModifier,
                                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
                }
            }
            return false;
        })) << "no sign-in screen after signing out";
        EXPECT_EQ(m_server.CountOf("POST", "/v1/auth/logout"), 1);
        ASSERT_NE(WaitShown({"PairingCode"}), nullptr);
    }

    // ---- a crash and a start over the same data folder
    // What a killed process leaves of the ledger: the transactions committed at that moment,
    // taken by an online copy while the program runs.
    std::filesystem::path StateDbFile() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_home / "data")) {
            if (entry.path().filename() == "state.db") return entry.path();
        }
        return {};
    }
    void CopyDatabase(const std::filesystem::path& from, const std::filesystem::path& to) const {
        Norv::Sqlite::Connection source(from.string(), Norv::Sqlite::OpenFlags::ReadOnly);
        Norv::Sqlite::Connection destination(to.string());
        Norv::Sqlite::Backup::Run(destination, source);
    }
    // Ends the program, then lays the ledger back as it was when the copy was taken and removes
    // what the orderly end wrote beside it.
    void EndLikeACrash() {
        const auto ledger = StateDbFile();
        ASSERT_FALSE(ledger.empty()) << "no ledger in the data folder";
        const auto image = m_home / "crash-image.db";
        ASSERT_NO_THROW(CopyDatabase(ledger, image));
        Settle();
        m_host->Stop();
        Settle();
        m_host.reset();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            std::filesystem::remove(ledger.string() + suffix);
        }
        std::filesystem::copy_file(image, ledger);
    }

    // An orderly end of the program and a start over the same data folder, in English, back at
    // the shell without pairing.
    void RestartHost() {
        Settle();
        m_host->Stop();
        Settle();
        m_host.reset();
        ASSERT_NO_FATAL_FAILURE(StartHost());
        m_host->Services()->GetRequiredService<Norv::Vorerev::App::AppSettingsViewModel>()->SetLanguage(
            Norv::Vorerev::App::AppLanguage::English);
        ASSERT_TRUE(PumpUntil([&] { return std::dynamic_pointer_cast<Vm::ShellViewModel>(Current()) != nullptr; }))
            << "the shell did not come back without pairing";
    }

    // A modal alert over the main window, once one is on screen.
    QQuickWindow* ModalAlert(int limitMs = 60000) const {
        QQuickWindow* found = nullptr;
        PumpUntil([&] {
            for (QWindow* window : QGuiApplication::topLevelWindows()) {
                auto* quick = qobject_cast<QQuickWindow*>(window);
                if (quick && quick != Window() && quick->isVisible() &&
                    Shown(quick->contentItem(), QStringLiteral("ModalAlertPanel"))) {
                    found = quick;
                    return true;
                }
            }
            return false;
        }, limitMs);
        return found;
    }
    // Answers the modal alert on screen with its primary button; returns its message.
    QString AnswerModal() {
        QQuickWindow* dialog = ModalAlert();
        if (!dialog) {
            ADD_FAILURE() << "no modal alert";
            return {};
        }
        const QString message = TextOf(Shown(dialog->contentItem(), QStringLiteral("MessageText")));
        QQuickItem* button = Shown(dialog->contentItem(), QStringLiteral("PrimaryButton"));
        if (!button) {
            ADD_FAILURE() << "the alert has no primary button";
            return message;
        }
        QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier,
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        PumpUntil([&] { return !dialog->isVisible(); }, 10000);
        return message;
    }

    // The connection state of the bound account of that broker, as the program sees it.
    std::optional<Norv::Vorerev::Platforms::Abstractions::PlatformConnectionState> AccountState(const SimBroker& broker) const {
        const auto session = m_host->Services()->GetRequiredService<Norv::Vorerev::App::Services::IGlobalSession>();
        for (const auto& record : session->AccountRecords()) {
            if (record.Login != std::to_string(broker.Login)) continue;
            if (const auto platform = session->GetAccountApi(Norv::Vorerev::Core::AccountId(record.Id))) {
                return platform->State();
            }
        }
        return std::nullopt;
    }
    // The instance's last set as the ledger holds it once End has closed both books: Closed, with its
    // closing time, its exit basis and both legs' realised figures.
    void ExpectTheLastSetClosedWithItsFigures(const std::string& instanceId) {
        const auto services = m_host->Services();
        const auto sets = services->GetRequiredService<Norv::Vorerev::State::Repositories::IExecutionSetsRepository>();
        const auto orders = services->GetRequiredService<Norv::Vorerev::State::Repositories::IOrdersRepository>();
        std::string seen;
        EXPECT_TRUE(PumpUntil([&] {
            const auto list = sets->ListByInstance(instanceId, {});
            seen = list.empty() ? "no set" : list.back().Status;
            return !list.empty() && list.back().Status == "Closed";
        })) << "the set stays " << seen;
        const auto list = sets->ListByInstance(instanceId, {});
        ASSERT_FALSE(list.empty());
        EXPECT_TRUE(list.back().ClosedAt.has_value());
        EXPECT_TRUE(list.back().ExitBasisPoints.has_value()) << "no exit basis";
        for (const auto& order : orders->ListByExecutionSet(list.back().Id, {})) {
            SCOPED_TRACE(order.Role);
            EXPECT_EQ(order.Status, "Closed");
            EXPECT_TRUE(order.ClosePrice.has_value());
            EXPECT_TRUE(order.Profit.has_value());
        }
    }
    // One position card of the instance as shown.
    struct PositionCardTexts {
        QString Account;
        QString Side;
        QString Ticket;
        QString Pnl;
    };
    // The instance's position cards, in the order they are drawn; `seen` names each, for a
    // failure's message.
    std::vector<PositionCardTexts> ShownPositionCards(std::string& seen) const {
        std::vector<PositionCardTexts> cards;
        std::vector<QQuickItem*> items;
        CollectShown(Shown({"InstanceLayer", "PositionsTable"}), QStringLiteral("PositionCard"), items);
        for (QQuickItem* card : items) {
            cards.push_back({TextOf(Shown(card, QStringLiteral("AccountPrimary"))),
                             TextOf(Shown(card, QStringLiteral("SideLabel"))),
                             TextOf(Shown(card, QStringLiteral("TicketText"))),
                             TextOf(Shown(card, QStringLiteral("PnlText")))});
            const auto& c = cards.back();
            seen += " " + c.Account.toStdString() + " " + c.Side.toStdString() + " " + c.Ticket.toStdString() + " " +
                    c.Pnl.toStdString() + ";";
        }
        return cards;
    }
    // Every shown item of that name below `item`, in the order they are drawn.
    static void CollectShown(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
        if (!item || !item->isVisible()) return;
        if (item->objectName() == name && item->width() > 0 && item->height() > 0) {
            found.push_back(item);
            return;
        }
        for (QQuickItem* child : item->childItems()) CollectShown(child, name, found);
    }
    // The brokers' own floating profit of the open orders of both accounts.
    static Norv::Base::Decimal BrokerProfit(const SimBroker& broker) {
        Norv::Base::Decimal sum;
        for (const auto& order : broker.Server->OpenOrdersSnapshot(broker.Login)) {
            sum += Norv::Base::Decimal::Parse(order.at("profit").get<std::string>());
        }
        return sum;
    }

    // ---- the money, as the servers' books and the ledger hold it
    // The program's id of the account bound on that broker.
    std::string AccountIdOf(const SimBroker& broker) const {
        const auto session = m_host->Services()->GetRequiredService<Norv::Vorerev::App::Services::IGlobalSession>();
        for (const auto& record : session->AccountRecords()) {
            if (record.Login == std::to_string(broker.Login)) return record.Id;
        }
        return {};
    }
    static Norv::Base::Decimal Balance(const SimBroker& broker) {
        return Norv::Base::Decimal::Parse(broker.Server->AccountSnapshot(broker.Login).at("balance").get<std::string>());
    }
    // The broker's market orders of that account.
    static std::vector<Json> Trades(const SimBroker& broker) {
        std::vector<Json> trades;
        for (const auto& order : broker.Server->OpenOrdersSnapshot(broker.Login)) {
            const int type = order.at("type").get<int>();
            if (type == 0 || type == 1) trades.push_back(order);
        }
        return trades;
    }
    // The books agree with the ledger: each server's market orders are, by ticket, the orders
    // of that account the ledger holds open. What differs, or nothing.
    std::optional<std::string> BooksDiverge() const {
        const auto orders = m_host->Services()->GetRequiredService<Norv::Vorerev::State::Repositories::IOrdersRepository>();
        std::string out;
        for (const SimBroker* broker : {&m_brokerA, &m_brokerB}) {
            std::set<std::string> server;
            std::set<std::string> ledger;
            for (const auto& order : Trades(*broker)) server.insert(std::to_string(order.at("ticket").get<int>()));
            for (const auto& order : orders->ListOpenByAccount(Norv::Vorerev::Core::AccountId(AccountIdOf(*broker)))) {
                ledger.insert(order.PlatformOrderId.value_or("(no ticket) " + order.Id));
            }
            if (server != ledger) {
                out += broker->Name + ": server holds " + ::testing::PrintToString(server) + ", ledger holds open " +
                       ::testing::PrintToString(ledger) + "; ";
            }
        }
        if (out.empty()) return std::nullopt;
        return out;
    }

    // B quoted above A by the entry band (buying A at 2000.00 and selling B at 2000.50 is 50
    // points of basis): the quotes go again until each server holds one market order.
    void OpenASetByCrossedQuotes() {
        const auto bothHold = [&] { return Trades(m_brokerA).size() == 1 && Trades(m_brokerB).size() == 1; };
        ASSERT_TRUE(PumpUntil([&] {
            EXPECT_TRUE(m_brokerA.Quote("1999.90", "2000.00"));
            EXPECT_TRUE(m_brokerB.Quote("2000.50", "2000.60"));
            return PumpUntil(bothHold, 500);
        }, 60000)) << "no set opened";
    }
    // Until the ledger holds both legs of the instance as open.
    void WaitForBothLegsOpenInLedger(const std::string& instanceId) {
        const auto orders = m_host->Services()->GetRequiredService<Norv::Vorerev::State::Repositories::IOrdersRepository>();
        ASSERT_TRUE(PumpUntil([&] {
            int open = 0;
            for (const auto& order : orders->ListByInstance(instanceId, {})) open += order.Status == "Opened" ? 1 : 0;
            return open == 2;
        })) << "the ledger does not hold both legs as open";
    }
    static Norv::Base::Decimal DecimalOf(const Json& order, const char* field) {
        return Norv::Base::Decimal::Parse(order.at(field).get<std::string>());
    }

    // The numbers in a shown text ("30–80 points", "XAUUSD · 0.01 lot", "250 ms").
    static std::vector<Norv::Base::Decimal> NumbersIn(const QString& text) {
        std::vector<Norv::Base::Decimal> numbers;
        static const QRegularExpression number(QStringLiteral("-?\\d+(\\.\\d+)?"));
        for (auto it = number.globalMatch(text); it.hasNext();) {
            numbers.push_back(Norv::Base::Decimal::Parse(it.next().captured(0).toStdString()));
        }
        return numbers;
    }
    // A shown amount of money ("+$1,234.50", "-$0.40", "-$3.00"); nothing for "—" or any other text.
    static std::optional<Norv::Base::Decimal> MoneyIn(QString text) {
        static const QRegularExpression money(QStringLiteral("^([+\\-\\x{2212}])\\$([\\d,]+\\.\\d{2})$"));
        const auto match = money.match(text.trimmed());
        if (!match.hasMatch()) return std::nullopt;
        const auto value = Norv::Base::Decimal::Parse(match.captured(2).remove(QLatin1Char(',')).toStdString());
        return match.captured(1) == QStringLiteral("+") ? value : -value;
    }

    // The configuration the ledger stored for the instance is the one the review showed: each
    // leg's account, symbol and lot, the direction, the entry band and the market guards.
    void ExpectStartedAsReviewed(const std::string& instanceId) {
        ASSERT_TRUE(m_review) << "the review step was never on screen";
        const auto instances =
            m_host->Services()->GetRequiredService<Norv::Vorerev::State::Repositories::IStrategyInstancesRepository>();
        const auto record = instances->GetById(instanceId);
        ASSERT_TRUE(record) << "the ledger holds no instance " << instanceId;
        const auto config = Norv::Vorerev::Engine::HedgingConfigJson::DeserializeConfig(record->ConfigSnapshotJson);
        ASSERT_TRUE(config && config->Accounts && config->Accounts->A && config->Accounts->B && config->EntryRule &&
                    config->EntryRule->BasisRange && config->MarketProtection)
            << record->ConfigSnapshotJson;

        const auto expectLeg = [&](const Norv::Vorerev::Engine::LegAccountConfig& leg, const QString& symLot,
                                   const QString& account, const SimBroker& broker) {
            SCOPED_TRACE(symLot.toStdString());
            EXPECT_EQ(leg.AccountInstanceId, AccountIdOf(broker));
            EXPECT_TRUE(account.startsWith(QStringLiteral("#%1 ").arg(broker.Login))) << account.toStdString();
            const QStringList parts = symLot.split(QStringLiteral(" \u00B7 "));
            ASSERT_EQ(parts.size(), 2);
            EXPECT_EQ(leg.Symbol, parts[0].toStdString());
            const auto lot = NumbersIn(parts[1]);
            ASSERT_EQ(lot.size(), 1u);
            EXPECT_EQ(leg.VolumeLots, lot[0]);
        };
        expectLeg(*config->Accounts->A, m_review->LegA, m_review->AccountA, m_brokerA);
        expectLeg(*config->Accounts->B, m_review->LegB, m_review->AccountB, m_brokerB);

        using Norv::Vorerev::Engine::EntryDirection;
        const std::vector<std::pair<EntryDirection, QString>> directions{
            {EntryDirection::Auto, QStringLiteral("Auto \u00B7 pick by spread sign")},
            {EntryDirection::ALongBShort, QStringLiteral("A long \u00B7 B short")},
            {EntryDirection::AShortBLong, QStringLiteral("A short \u00B7 B long")}};
        for (const auto& [direction, text] : directions) {
            if (direction == config->EntryRule->Direction) {
                EXPECT_EQ(m_review->Direction, text);
            }
        }
        const auto band = NumbersIn(m_review->EntryBand);
        ASSERT_EQ(band.size(), 2u) << m_review->EntryBand.toStdString();
        EXPECT_EQ(Norv::Base::Decimal::Round(config->EntryRule->BasisRange->MinPoints), band[0]);
        EXPECT_EQ(Norv::Base::Decimal::Round(config->EntryRule->BasisRange->MaxPoints), band[1]);
        const auto spread = NumbersIn(m_review->MaxSpread);
        ASSERT_EQ(spread.size(), 1u) << m_review->MaxSpread.toStdString();
        EXPECT_EQ(config->MarketProtection->MaxSpreadPoints, spread[0]);
        const auto quoteAge = NumbersIn(m_review->MaxQuoteAge);
        ASSERT_EQ(quoteAge.size(), 1u) << m_review->MaxQuoteAge.toStdString();
        EXPECT_EQ(Norv::Base::Decimal(config->MarketProtection->MaxQuoteAgeMs), quoteAge[0]);
    }

    // The audit files of the data folder, as one text.
    std::string AuditText() const {
        std::string audit;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_home / "data")) {
            if (entry.is_regular_file() && entry.path().filename().string().rfind("audit-", 0) == 0) {
                std::ifstream file(entry.path());
                audit += std::string(std::istreambuf_iterator<char>(file), {});
            }
        }
        return audit;
    }
    // Whether one audit line is of the event (its second field) and holds every one of the parts.
    bool HasAuditLine(const std::string& event, const std::vector<std::string>& parts) const {
        std::istringstream lines(AuditText());
        for (std::string line; std::getline(lines, line);) {
            if (line.find('\t' + event + '\t') == std::string::npos) continue;
            if (std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
                    return line.find(part) != std::string::npos;
                })) {
                return true;
            }
        }
        return false;
    }

    QQuickItem* Card() const { return Shown({"StrategyPage", "InstanceCell_0", "InstanceCard"}); }
    QString CardState() const { return TextOf(Shown(Card(), QStringLiteral("StateBadge"))); }

    std::optional<Review> m_review;
    Norv::Testing::TempDir m_home{"norv-app-scenario"};
    Norv::Testing::ScopedEnv m_dataHome{"XDG_DATA_HOME", (m_home / "data").string()};
    // No session bus: the data-protection key stays in the test's own folder, never in a
    // keyring of the desktop the tests run on.
    Norv::Testing::ScopedEnv m_noKeyring{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_home / "no-bus").string()};
    SimBroker m_brokerA{"Local Simulator A", "SimA-Live01", 70011, "leg-a-password"};
    SimBroker m_brokerB{"Local Simulator B", "SimB-Live01", 70022, "leg-b-password"};
    Norv::Testing::AppE2e::LocalBackend m_backend;
    Backend::LocalBackendServer& m_server = m_backend.Server;
    Backend::LocalWsBackend& m_live = m_backend.Live;
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
    std::vector<std::string> m_approvedCodes;
    // Declared last so it goes first: the program ends before the servers.
    std::unique_ptr<AppHost> m_host;
};

} // namespace Norv::Testing::AppE2e
