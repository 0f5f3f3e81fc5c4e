// Hostile JSON across the wire, both ways: the stand-in backend's HTTP and live-session sides
// fed by a hostile client, and the client's HTTP side fed by a hostile backend. Each side ends
// the exchange with a clear protocol error and stays up for the next one.
#include "BackendTestSupport.h"

#include "Norv/Testing/HostileJson.h"
#include "Norv/Vorerev/Auth/JsonReadException.h"
#include "Norv/Vorerev/Auth/Ws/ClientWebSocketTransport.h"
#include "Norv/Vorerev/Auth/Ws/DesktopWsClient.h"
#include "Norv/Vorerev/Tools/Backend/LocalWsBackend.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::Auth {
namespace {

using Norv::Testing::HostileJsonCases;
using Testing::Await;
using Testing::PumpUntil;

// One raw HTTP exchange on a connection of its own; the status of the answer, or 0 without one.
// With `declaredBytes`, the head announces that many bytes and none follow.
int RawPost(std::uint16_t port, const std::string& path, const std::string& body,
            std::optional<std::size_t> declaredBytes = std::nullopt) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000)) return 0;
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                "Content-Length: " + std::to_string(declaredBytes.value_or(body.size())) + "\r\nConnection: close\r\n\r\n" + body;
    socket.write(request.data(), static_cast<qint64>(request.size()));
    QByteArray answer;
    PumpUntil([&] {
        answer += socket.readAll();
        return answer.contains("\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
    });
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    return statusLine.size() >= 2 ? statusLine[1].toInt() : 0;
}

// Every case of the table to the stand-in's pairing and refresh endpoints: what it cannot read
// (too deep included) is a 4xx, what it can is answered, and an ordinary request after each
// case is answered as ever.
TEST(StandInBackendHostileInputTest, HttpBodiesTooDeepOrMalformedAreRefusedAndTheServerServesOn) {
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2024, 1, 1, 10));
    Tools::Backend::LocalBackendServer server{clock};
    ASSERT_TRUE(server.Listen(0));
    const std::string ordinary = R"({"installId":"i-1","fingerprint":"f-1"})";
    for (const auto& c : HostileJsonCases()) {
        SCOPED_TRACE(c.Name);
        const int pairing = RawPost(server.Port(), "/v1/device-login/create", c.Text);
        // The cases carry no installId, so even a readable one is an invalid request.
        EXPECT_EQ(pairing, 400);
        EXPECT_EQ(RawPost(server.Port(), "/v1/auth/refresh", c.Text), 401);
        EXPECT_EQ(RawPost(server.Port(), "/v1/device-login/create", ordinary), 200) << "the server stopped serving";
    }
    // Past the body limit the server refuses before reading.
    EXPECT_EQ(RawPost(server.Port(), "/v1/auth/refresh", "", 3 * 1024 * 1024), 413);
    EXPECT_EQ(RawPost(server.Port(), "/v1/device-login/create", ordinary), 200);
}

// A client's message the stand-in's live session cannot read closes that session with 1007;
// a readable one of any size leaves it open, and a new session is served after each case.
TEST(StandInBackendHostileInputTest, LiveSessionMessagesTooDeepOrMalformedCloseWith1007AndTheServerServesOn) {
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>();
    Tools::Backend::LocalWsBackend server{clock};
    ASSERT_TRUE(server.Listen(0));
    const auto hello = QByteArray(R"({"id":"c1","type":"DESKTOP_HELLO","version":1,"payload":{}})");
    // Each kept until the end: a closed transport may still have its own wake-ups queued.
    std::vector<std::unique_ptr<Ws::ClientWebSocketTransport>> transports;
    for (const auto& c : HostileJsonCases()) {
        SCOPED_TRACE(c.Name);
        // A text message is UTF-8 by the protocol; the client's transport cannot send other bytes as text.
        const QByteArray bytes = QByteArray::fromStdString(c.Text);
        if (QString::fromUtf8(bytes).toUtf8() != bytes) continue;
        auto& transport = *transports.emplace_back(std::make_unique<Ws::ClientWebSocketTransport>());
        Await(transport.ConnectAsync(Core::AbsoluteUri::Parse(server.Url()), {}));
        const auto accepted = Await(transport.ReceiveAsync(Ws::DesktopWsClient::ReceiveBufferBytes, {}));
        ASSERT_TRUE(accepted.Data.contains("CONNECTION_ACCEPTED"));
        Await(transport.SendAsync(bytes, Ws::WebSocketMessageType::Text, true, {}));
        if (!c.Readable) {
            const auto closed = Await(transport.ReceiveAsync(Ws::DesktopWsClient::ReceiveBufferBytes, {}));
            EXPECT_EQ(closed.MessageType, Ws::WebSocketMessageType::Close);
            EXPECT_EQ(transport.CloseStatus(), 1007);
        } else {
            // Still open: the handshake goes on.
            Await(transport.SendAsync(hello, Ws::WebSocketMessageType::Text, true, {}));
            const auto ack = Await(transport.ReceiveAsync(Ws::DesktopWsClient::ReceiveBufferBytes, {}));
            EXPECT_EQ(ack.MessageType, Ws::WebSocketMessageType::Text);
            EXPECT_TRUE(ack.Data.contains("HELLO_ACK")) << ack.Data.left(200).toStdString();
        }
        transport.Dispose();
        EXPECT_EQ(server.ReceivedOfType("DESKTOP_HELLO").size(), c.Readable ? 1u : 0u);
        server.ClearRecords();
    }
    // And the next client is served.
    auto& last = *transports.emplace_back(std::make_unique<Ws::ClientWebSocketTransport>());
    Await(last.ConnectAsync(Core::AbsoluteUri::Parse(server.Url()), {}));
    Await(last.SendAsync(hello, Ws::WebSocketMessageType::Text, true, {}));
    EXPECT_TRUE(PumpUntil([&] { return server.OpenSessionCount() == 1; }));
    last.Dispose();
    PumpUntil([&] { return server.OpenSessionCount() == 0; });
    QCoreApplication::processEvents();
}

class HostileBackendTest : public Testing::BackendFixture {};

// The backend answers 200 with each case: an answer the client cannot read is the JSON reader's
// error (deep ones named as such), never a crash, and the next answer is read as ever.
TEST_F(HostileBackendTest, AnswersTooDeepOrMalformedFailTheCallAndTheClientReadsOn) {
    for (const auto& c : HostileJsonCases()) {
        SCOPED_TRACE(c.Name);
        Server.Script("GET", "/v1/me", Tools::Backend::ScriptedReply::Json(200, QByteArray::fromStdString(c.Text)));
        try {
            (void)Await(Client->GetMeAsync({}));
            EXPECT_TRUE(c.Readable) << "was read";
        } catch (const JsonReadException& error) {
            if (c.TooDeep) {
                EXPECT_NE(std::string(error.what()).find("deeper than 64 levels"), std::string::npos) << error.what();
            }
        } catch (const std::exception& error) {
            // A readable case may fail for its shape (it has no subjectId); an unreadable one is the reader's.
            EXPECT_TRUE(c.Readable) << error.what();
        }
        Server.Script("GET", "/v1/me", Tools::Backend::ScriptedReply::Json(200, R"({"subjectId":"u"})"));
        EXPECT_EQ(Await(Client->GetMeAsync({})).SubjectId, "u");
    }
}

} // namespace
} // namespace Norv::Vorerev::Auth
