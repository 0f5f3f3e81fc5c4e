/*
 * Breaks the link between client and server in different ways and checks what each side does:
 * dropped connections, silence, withheld quotes, malformed frames and a killed process. Most tests
 * use the in-process simulator, some script it through its control channel, one replaces the
 * server with a raw socket that sends prepared bytes, and one starts the real server program.
 * Client time is manual, so a test decides whether a failure can come from a timeout or must come
 * from the socket itself. The last two tests check how the server's configuration is loaded.
 */
#include "SimFixture.h"

#include "VorerevAPI/MT4Server/FrameSocket.h"
#include "VorerevAPI/MT4Server/Protocol.h"
#include "VorerevAPI/MT4Server/ServerException.h"
#include "VorerevAPI/MT4Server/ServerTimeoutException.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/Deadline.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <future>

namespace {

using namespace Norv::Mt4Testing;
using namespace VorerevAPI::MT4Server;
using Norv::Base::TimeSpan;
using Norv::Testing::RunWithDeadline;
namespace P = VorerevAPI::MT4Server::Protocol;

// What a disconnect handler saw while it ran. It is copied out, because thread and connection
// state would be different if read later from the test.
struct DisconnectSeen {
    std::thread::id Thread;
    // Expected to be false: the client must already count as disconnected when it raises the
    // event, or a handler that decides whether to reconnect would be misled.
    bool ConnectedInHandler;
    std::string Text;
};

// The handler keeps a reference to the recorder, so the recorder has to outlive the client. The
// callers declare it first for that reason.
void WatchDisconnect(QuoteClient& client, Recorder<DisconnectSeen>& seen) {
    client.OnDisconnect.Add([&seen](QuoteClient& sender, const DisconnectEventArgs& args) {
        seen.Add(DisconnectSeen{std::this_thread::get_id(), sender.Connected(), args.ToString()});
    });
}

TEST(Mt4LinkTest, DroppedLinkTurnsConnectedFalseAndRaisesDisconnectOnTheLibraryThread) {
    RunWithDeadline([] {
        Recorder<DisconnectSeen> seen;
        Recorder<std::string> quotes;
        Sim sim;
        auto client = sim.Connected();
        WatchDisconnect(*client, seen);
        sim.Server->DropConnections(MainLogin);
        // The drop is noticed on another thread, so the test waits for the event before it looks
        // at the client's state.
        ASSERT_TRUE(seen.WaitCount(1));
        const auto event = seen.Items().at(0);
        EXPECT_FALSE(event.ConnectedInHandler);
        EXPECT_NE(event.Thread, std::this_thread::get_id());
        // The event's text is its type name and says nothing about the cause.
        EXPECT_EQ(event.Text, "VorerevAPI::MT4Server::DisconnectEventArgs");
        EXPECT_FALSE(client->Connected());

        // A new connection starts without the old subscriptions.
        client->OnQuote.Add([&](QuoteClient&, const QuoteEventArgs& args) { quotes.Add(args.Symbol); });
        // The same client object connects again. The quote handler was added while it was
        // disconnected and still has to work on the new link.
        client->Connect();
        sim.Server->SetQuote("EURUSD", D("1.10100"), D("1.10120"));
        client->Subscribe({"USDJPY"});
        sim.Server->SetQuote("USDJPY", D("151.000"), D("151.020"));
        ASSERT_TRUE(quotes.WaitCount(1));
        // EURUSD was quoted as well, and first, but was not subscribed, so the list must hold the
        // one USDJPY quote.
        EXPECT_EQ(quotes.Items(), std::vector<std::string>{"USDJPY"});
        client->Disconnect();
        // Still the one event from the drop. Code that reacts to the event can therefore take it
        // as a loss of the link and not as the result of its own call.
        EXPECT_EQ(seen.Items().size(), 1u);  // our own Disconnect raises nothing
    });
}

// The socket stays open, so silence is the only sign of trouble. The client must still be
// connected after two keep-alive intervals without an answer and must give up after the third.
TEST(Mt4LinkTest, SilentServerIsDetectedByKeepAliveWithoutAnyFrame) {
    RunWithDeadline([] {
        Recorder<DisconnectSeen> seen;
        Sim sim;
        auto client = sim.Connected();
        WatchDisconnect(*client, seen);
        sim.Server->SetSilent(true);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(client->Connected());
            sim.ClientClock->Advance(P::KeepAliveInterval);
        }
        // Advancing the clock does not run the handler on this thread, so the result has to be
        // awaited.
        ASSERT_TRUE(seen.WaitCount(1));
        EXPECT_FALSE(client->Connected());
        EXPECT_FALSE(seen.Items().at(0).ConnectedInHandler);
    });
}

TEST(Mt4LinkTest, ZombieStopsQuotesButKeepsTheLinkAlive) {
    RunWithDeadline([] {
        Recorder<double> quotes;
        Sim sim;
        auto client = sim.Connected();
        client->OnQuote.Add([&](QuoteClient&, const QuoteEventArgs& args) { quotes.Add(args.Bid); });
        client->Subscribe({"EURUSD"});
        // In this state the server holds back quotes but still answers requests, unlike the silent
        // state, where nothing comes back.
        sim.Server->SetZombie(true);
        sim.Server->SetQuote("EURUSD", D("1.10100"), D("1.10120"));
        // Keep-alive answers still flow: the link lives past the dead-link window.
        for (int i = 0; i < 4; ++i) {
            sim.ClientClock->Advance(P::KeepAliveInterval);
            EXPECT_TRUE(client->IsTradeSession("EURUSD"));
        }
        EXPECT_TRUE(client->Connected());
        // A quote request comes back empty and does not throw, so a caller cannot take an empty
        // result as a sign of a lost link.
        EXPECT_FALSE(client->GetQuote("EURUSD", 500, 0).has_value());
        sim.Server->SetZombie(false);
        sim.Server->SetQuote("EURUSD", D("1.10200"), D("1.10220"));
        ASSERT_TRUE(quotes.WaitCount(1));
        // The quote of 1.101 was set while quotes were held back and must not be delivered late;
        // just 1.102 arrives.
        EXPECT_EQ(quotes.Items(), std::vector<double>{1.102});
    });
}

// A black hole is switched per account over the control channel: its logins still succeed, then
// nothing comes back; the server's other accounts are answered as before; switched off, it answers again.
TEST(Mt4LinkTest, BlackHoledAccountLogsInThenHearsNothingWhileOtherAccountsAreAnswered) {
    RunWithDeadline([] {
        Sim sim;
        // The control channel has its own port but uses the same frames as the clients, so
        // FrameSocket can talk to it.
        auto control = FrameSocket::Connect("127.0.0.1", sim.Server->ControlPort(), std::chrono::seconds(2));
        int nextId = 0;
        // Sends one command and waits for its reply, so the switch has taken effect on the server
        // before the next step runs.
        const auto command = [&](P::Json frame) {
            frame["id"] = ++nextId;
            control->Send(frame);
            const auto reply = control->Receive();
            return reply ? *reply : P::Json();
        };
        // Logged in before the switch, while the client below logs in after it. Both links of the
        // account must go quiet.
        auto before = sim.Connected();
        ASSERT_TRUE(command({{"op", "blackhole"}, {"login", MainLogin}, {"on", true}}).value("ok", false));
        EXPECT_EQ(command({{"op", "status"}}).at("result").at("blackholes"), P::Json::array({MainLogin}));
        // The default passed to value() is the outcome that fails the check, so a reply without
        // "ok" does not pass by accident. The same holds for the false defaults around it.
        EXPECT_FALSE(command({{"op", "blackhole"}, {"login", MainLogin}}).value("ok", true)) << "'on' is required";

        auto fresh = sim.NewClient();
        ASSERT_NO_THROW(fresh->Connect()) << "the login itself is answered";
        EXPECT_TRUE(fresh->Connected());
        auto other = sim.Connected(1003, "pw-1003");

        Recorder<std::string> quotes;
        other->OnQuote.Add([&](QuoteClient&, const QuoteEventArgs& args) { quotes.Add("other " + args.Symbol); });
        fresh->OnQuote.Add([&](QuoteClient&, const QuoteEventArgs& args) { quotes.Add("held " + args.Symbol); });
        other->Subscribe({"EURUSD"});
        for (QuoteClient* held : {before.get(), fresh.get()}) {
            // Subscribe blocks until a reply or a timeout, so it runs on its own thread while this
            // one moves the clock.
            auto subscribing = std::async(std::launch::async, [held] { held->Subscribe({"EURUSD"}); });
            sim.ClientClock->WaitForWaiters(1);
            // A wait of 50 ms in real time: with the manual clock standing still, the call must be
            // pending, neither answered nor refused.
            EXPECT_EQ(subscribing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
            // Passes the request timeout in one step. The client of the other account shares this
            // clock and must still get its quote afterwards.
            sim.ClientClock->Advance(TimeSpan::FromMilliseconds(5001));
            EXPECT_THROW(subscribing.get(), ServerTimeoutException);
        }
        sim.Server->SetQuote("EURUSD", D("1.10100"), D("1.10120"));
        ASSERT_TRUE(quotes.WaitCount(1));
        // One entry, from the other account. The held clients have tried to subscribe too, so
        // their handlers would have added entries if quotes had reached them.
        EXPECT_EQ(quotes.Items(), std::vector<std::string>{"other EURUSD"});
        EXPECT_TRUE(other->IsTradeSession("EURUSD"));

        ASSERT_TRUE(command({{"op", "blackhole"}, {"login", MainLogin}, {"on", false}}).value("ok", false));
        // The client never reconnected, so its link survived the quiet time and works again as
        // soon as the switch is off.
        EXPECT_TRUE(fresh->IsTradeSession("EURUSD")) << "answered again once switched off";
        control->Shutdown();
    });
}

// A loopback listener that greets one client with the given bytes, then reads until closed (or closes at once).
class FakePeer {
public:
    // Binds and listens before the thread starts, so a client can connect as soon as the
    // constructor returns, even if accept has not been called yet.
    explicit FakePeer(std::string bytes, bool closeAfterSend = false) : m_bytes(std::move(bytes)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The braces set the port to 0, which asks the system for a free one; getsockname below
        // reads back which one it chose.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_fd, 4);
        socklen_t length = sizeof(address);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, closeAfterSend] {
            // Serves one connection. If none comes, the destructor's shutdown makes accept fail
            // and the thread ends.
            const int peer = ::accept(m_fd, nullptr, nullptr);
            if (peer < 0) return;
            // The client may already have closed the link after a bad frame. Without MSG_NOSIGNAL,
            // writing to it could raise SIGPIPE and end the whole test process.
            [[maybe_unused]] auto sent = ::send(peer, m_bytes.data(), m_bytes.size(), MSG_NOSIGNAL);
            char buffer[256];
            // Keeps the link open until the client closes it, so an error on the client's side
            // comes from the bytes and not from a closed connection. With closeAfterSend the loop
            // is skipped and the link ends right away.
            while (!closeAfterSend && ::recv(peer, buffer, sizeof(buffer), 0) > 0) {
            }
            ::close(peer);
        });
    }
    ~FakePeer() {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        // The thread may still be reading from its client, so the client has to be gone before
        // this runs. The test declares the peer first, and the client is therefore destroyed
        // first.
        m_thread.join();
    }
    int Port() const { return m_port; }

private:
    std::string m_bytes;
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
};

// Builds the four-byte length that precedes a frame, highest byte first: 258 becomes 0, 0, 1, 2.
// The size counts the text without these four bytes and need not match what follows, which lets a
// test announce a false length.
std::string Header(std::uint32_t size) {
    return std::string{static_cast<char>(size >> 24), static_cast<char>((size >> 16) & 0xFF),
                       static_cast<char>((size >> 8) & 0xFF), static_cast<char>(size & 0xFF)};
}

// A frame of this text as it is, whatever it holds.
std::string Raw(const std::string& text) { return Header(static_cast<std::uint32_t>(text.size())) + text; }

// 100,000 levels inside a frame well under the size limit.
std::string DeepHello() {
    // The known fields are those of a valid hello and the brackets are balanced, so the depth of
    // the extra field is what has to be refused.
    return R"({"type":"hello","protocol":"vorerev-mt4","version":1,"nonce":"00","x":)" + std::string(100000, '[') +
           std::string(100000, ']') + "}";
}
std::string DeepReply() {
    // Has the shape of a successful reply, for a client that has already accepted the hello.
    return R"({"type":"reply","id":1,"ok":true,"result":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
}

TEST(Mt4LinkTest, BadFramesFromThePeerFailTheConnectAtOnce) {
    RunWithDeadline([] {
        const P::Json hello{{"type", "hello"}, {"protocol", "vorerev-mt4"}, {"version", 1}, {"nonce", "00"}};
        struct Case {
            const char* Name;
            std::string Bytes;
            ServerErrorCode Code;
            // Defaults to an open link, so the one case about a closed connection has to ask for
            // it.
            bool CloseAfterSend = false;
        };
        // The oversized case sends a large length and then two bytes, with the link left open, so
        // the length itself must be refused instead of waiting for the rest. The frame cut short
        // announces 50 bytes, sends 7 and closes; that is a lost link, hence NotConnected and not
        // ProtocolError. A wrong version has a code of its own, so it can be told from damaged
        // data.
        const Case cases[] = {
            {"length above the limit", Header(P::MaxFrameBytes + 1) + "{}", ServerErrorCode::ProtocolError},
            {"zero length", Header(0), ServerErrorCode::ProtocolError},
            {"malformed json", Header(5) + "{oops", ServerErrorCode::ProtocolError},
            {"not an object", Header(3) + "[1]", ServerErrorCode::ProtocolError},
            {"hello without nonce", P::EncodeFrame(P::Json{{"type", "hello"}, {"protocol", "vorerev-mt4"}, {"version", 1}}),
             ServerErrorCode::ProtocolError},
            {"other version", P::EncodeFrame(P::Json{{"type", "hello"}, {"protocol", "vorerev-mt4"}, {"version", 2}, {"nonce", "00"}}),
             ServerErrorCode::UnsupportedVersion},
            {"frame cut short by the peer", Header(50) + "{\"type\"", ServerErrorCode::NotConnected, true},
            {"bad frame after hello", P::EncodeFrame(hello) + Header(2) + "{]", ServerErrorCode::ProtocolError},
            {"hello nested far too deep", Raw(DeepHello()), ServerErrorCode::ProtocolError},
            {"frame nested far too deep after hello", P::EncodeFrame(hello) + Raw(DeepReply()),
             ServerErrorCode::ProtocolError},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            FakePeer peer(c.Bytes, c.CloseAfterSend);
            // Never advanced, so no timeout can end a Connect that overlooks the bad bytes.
            auto clock = std::make_shared<Norv::Base::ManualTimeProvider>();
            QuoteClient client(MainLogin, MainPassword, "127.0.0.1", peer.Port(), clock);
            try {
                client.Connect();  // no clock advance: only the bad frame can end this
                ADD_FAILURE() << "connected";
            } catch (const ServerException& ex) {
                EXPECT_EQ(ex.Code(), c.Code) << ex.what();
            }
            EXPECT_FALSE(client.Connected());
        }
    });
}

TEST(Mt4LinkTest, ServerClosesOnAnOversizedOrBadFrameAndKeepsServingOthers) {
    RunWithDeadline([] {
        Sim sim;
        const std::string deep = R"({"type":"request","id":1,"op":"login","args":)" + std::string(100000, '[') +
                                 std::string(100000, ']') + "}";
        // The same nesting without the closing brackets: the text is both too deep and incomplete.
        const std::string open = R"({"type":"request","id":1,"op":"login","args":)" + std::string(100000, '[');
        // Seven openings that must end the link. The fourth is a well-formed frame, refused
        // because it asks for orders before any login; the last is shallow JSON that breaks off in
        // the middle.
        const std::string frames[] = {Header(P::MaxFrameBytes + 1), Header(0), Header(4) + "nope",
                                      P::EncodeFrame(P::Json{{"type", "request"}, {"id", 1}, {"op", "orders"}}),
                                      Raw(deep), Raw(open), Raw(R"({"type":"request","id":1,"op":"login","args":{"login":)")};
        for (const auto& bytes : frames) {
            auto socket = FrameSocket::Connect("127.0.0.1", sim.Server->Port(), std::chrono::seconds(2));
            // The server speaks first, so its hello is read before the bad bytes go out and is not
            // mistaken for an answer to them.
            auto hello = socket->Receive();
            ASSERT_TRUE(hello.has_value());
            EXPECT_EQ((*hello)["type"], "hello");
            // Sends the bytes as they are. The normal send would build a correct frame around
            // them.
            socket->SendRaw(bytes);
            // The server answers at most an error and closes the link.
            for (;;) {
                // Two endings count as closed: an exception from Receive and an empty result.
                // Whatever arrives before that has to be a refusal. A link left open would keep
                // the loop waiting until the deadline.
                std::optional<P::Json> next;
                try {
                    next = socket->Receive();
                } catch (const ServerException&) {
                    break;
                }
                if (!next) break;
                EXPECT_EQ((*next)["ok"], false);
            }
        }
        EXPECT_TRUE(sim.Connected()->Connected());
    });
}

TEST(Mt4LinkTest, ControlChannelScriptsTheServer) {
    RunWithDeadline([] {
        Recorder<DisconnectSeen> seen;
        Sim sim;
        auto client = sim.Connected();
        auto control = FrameSocket::Connect("127.0.0.1", sim.Server->ControlPort(), std::chrono::seconds(2));
        // Uses the same id of 9 for each command and checks that it comes back, which is enough
        // because a command is sent after the previous reply was read.
        auto command = [&](P::Json request) {
            request["id"] = 9;
            control->Send(request);
            auto reply = control->Receive();
            EXPECT_TRUE(reply.has_value());
            EXPECT_EQ((*reply)["id"], 9);
            return *reply;
        };
        const auto status = command({{"op", "status"}});
        EXPECT_EQ(status["ok"], true);
        // Counts the one logged-in client; the control connection itself is not included.
        EXPECT_EQ(status["result"]["connections"], 1);
        // The direct call returns the bare result, while the socket wraps it in a reply with "ok"
        // and "result". Both ways must report the same state.
        EXPECT_EQ(status["result"]["nextTicket"], sim.Server->Control({{"op", "status"}}).at("nextTicket"));
        EXPECT_EQ(status["result"]["nextTicket"], 100000) << "no order was sent yet";
        EXPECT_EQ(command({{"op", "setQuote"}, {"symbol", "EURUSD"}, {"bid", "1.2"}, {"ask", "1.2002"}})["ok"], true);
        // The client has not subscribed to anything, so the new bid has to come from the server on
        // request.
        EXPECT_DOUBLE_EQ(client->GetQuote("EURUSD", 500, 0)->Bid, 1.2);
        EXPECT_EQ(command({{"op", "marketClosed"}, {"symbol", "EURUSD"}, {"on", true}})["ok"], true);
        EXPECT_FALSE(client->IsTradeSession("EURUSD"));
        // The refusal is set for one kind of request, "orders", and GetOpenedOrders is the call
        // that runs into it.
        EXPECT_EQ(command({{"op", "reject"}, {"target", "orders"}, {"text", "No connection"}})["ok"], true);
        EXPECT_THROW(client->GetOpenedOrders(), ServerException);
        EXPECT_EQ(command({{"op", "bogus"}})["ok"], false);
        // A known command with an unknown symbol is refused in the same way as an unknown command,
        // and the control link stays usable for the drop below.
        EXPECT_EQ(command({{"op", "setQuote"}, {"symbol", "NOPE"}, {"bid", "1"}, {"ask", "1"}})["ok"], false);
        WatchDisconnect(*client, seen);
        // Names no login, unlike the direct call in the first test, and still reaches this client.
        // The reply arrives, so the control link is not cut before it has answered.
        EXPECT_EQ(command({{"op", "drop"}})["ok"], true);
        ASSERT_TRUE(seen.WaitCount(1));
    });
}

TEST(Mt4LinkTest, KilledServerProcessTurnsConnectedFalse) {
    RunWithDeadline([] {
        Recorder<DisconnectSeen> seen;
        // A configuration of our own, so the test knows the passwords.
        auto config = TestConfig();
        // A writable array and not a pointer to a literal, because mkstemp writes the name it
        // chose over the X characters.
        char path[] = "/tmp/norv-mt4-config-XXXXXX";
        const int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        ::close(fd);
        {
            // Salts and keys are copied from the test configuration, so the known main password
            // also works against the separate process.
            P::Json accounts = P::Json::array();
            for (const auto& a : config.Accounts) {
                accounts.push_back({{"login", a.Login}, {"salt", a.Salt}, {"passwordKey", a.PasswordKey},
                                    {"investorKey", a.InvestorKey}, {"balance", a.Balance.ToString()}, {"group", "std"}});
            }
            // No port is given, so the test has to learn it from what the server prints.
            const P::Json file{{"controlPort", -1},
                               {"groups", {{{"name", "std"}, {"securities", {{{"show", 1}}}}}}},
                               {"symbols", {{{"name", "EURUSD"}, {"bid", "1.1"}}}},
                               {"accounts", accounts},
                               {"quotes", {{"intervalMs", 0}}}};
            // The stream is a temporary and closes at the end of this statement, so the file is
            // complete before the child process reads it.
            std::ofstream(path) << file.dump();
        }
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        // After a fork the child has a single thread, and locks held by others stay locked. It
        // therefore makes a few plain system calls and then replaces itself with the server. If
        // that fails, _exit ends it without running the parent's cleanup.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::execl(NORV_TRADE_SERVER_EXE, "trade-server", path, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char ch = 0;
        // Reads byte by byte and stops at the line end, because the server keeps running and
        // waiting for the end of its output would block. The parent has closed its own writing
        // end, so a child that dies early ends the loop, and the check below fails with the text
        // read so far.
        while (::read(out[0], &ch, 1) == 1 && ch != '\n') {
            line.push_back(ch);
        }
        ::close(out[0]);
        int port = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "port=%d", &port), 1) << line;

        // Stands still for the whole test, so the keep-alive cannot be what detects the loss; the
        // client has to notice the closed socket.
        auto clock = std::make_shared<Norv::Base::ManualTimeProvider>();
        QuoteClient client(MainLogin, MainPassword, "127.0.0.1", port, clock);
        client.Connect();
        EXPECT_DOUBLE_EQ(client.AccountBalance(), 10000.0);
        WatchDisconnect(client, seen);
        ::kill(child, SIGKILL);
        // Collects the ended child, which would otherwise remain in the process table. SIGKILL
        // cannot be caught, so the server had no chance to say goodbye.
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(seen.WaitCount(1));
        EXPECT_FALSE(client.Connected());
        EXPECT_THROW(client.GetOpenedOrders(), ServerException);
        ::unlink(path);
    });
}

TEST(Mt4ServerConfigTest, SampleConfigurationLoadsWithTwoAccounts) {
    const auto config = Norv::TradeServerSim::ServerConfig::Load(NORV_TRADE_SERVER_SAMPLE);
    // ASSERT, because the lines below index both accounts.
    ASSERT_EQ(config.Accounts.size(), 2u);
    EXPECT_EQ(config.Accounts[0].Login, 1001);
    EXPECT_EQ(config.Accounts[1].Credit, D("250.00"));
    EXPECT_GE(config.Symbols.size(), 2u);
    // Compared as text because the trailing zeros matter here: the price has to keep the five
    // decimals it was written with, which a comparison by value would not notice.
    EXPECT_EQ(config.Symbols[0].InitialBid.ToString(), "1.10000");
    EXPECT_EQ(config.Symbols[0].CommissionPerLot, Decimal(7));
}

TEST(Mt4ServerConfigTest, BadConfigurationsNameTheirFault) {
    const std::string key(64, 'a');
    struct Case {
        const char* Json;
        // A piece of text the error must contain, in most rows the name of the field at fault, so
        // that someone editing a configuration can find the place.
        const char* Mentions;
    };
    // The rows cover a wrong top level, missing fields, a price that is no number, a salt that is
    // not hex, a probability above 1, and a port given as a string where a number is expected.
    const Case cases[] = {
        {"[]", "JSON object"},
        {R"({"symbols":[{"name":"X"}]})", "bid"},
        {R"({"symbols":[{"bid":"1"}]})", "name"},
        {R"({"symbols":[{"name":"X","bid":"abc"}]})", "bid"},
        {R"({"accounts":[{"login":1,"salt":"zz","passwordKey":"00"}]})", "hex"},
        {R"({"execution":{"rejectProbability":1.5}})", "rejectProbability"},
        {R"({"port":"80"})", "port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Json);
        try {
            Norv::TradeServerSim::ServerConfig::Parse(c.Json);
            ADD_FAILURE() << "parsed";
        } catch (const Norv::Base::FormatException& ex) {
            // Looks for a part of the message and leaves the rest of the wording free to change.
            EXPECT_NE(std::string(ex.what()).find(c.Mentions), std::string::npos) << ex.what();
        }
    }
    // A file that cannot be opened gives a different exception from one with bad content, so a
    // caller can tell a wrong path from a wrong setting.
    EXPECT_THROW(Norv::TradeServerSim::ServerConfig::Load("/nonexistent/config.json"), Norv::Base::IOException);
}

} // namespace
