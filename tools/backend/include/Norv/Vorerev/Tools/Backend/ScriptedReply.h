#pragma once

#include <QByteArray>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Norv::Vorerev::Tools::Backend {

// One answer a test puts in front of the normal behaviour of an endpoint.
struct ScriptedReply {
    int Status = 200;
    // Absent: the standard phrase; an empty one sends the status line without a phrase.
    std::optional<QByteArray> ReasonPhrase;
    QByteArray Body;
    QByteArray ContentType = "application/json; charset=utf-8";
    std::vector<std::pair<QByteArray, QByteArray>> Headers;
    // Never answer; the connection stays open until the client gives up.
    bool Hold = false;
    // Close the connection without any answer.
    bool Drop = false;
    // When set, the answer announces the whole body but the connection closes after this many
    // bytes of it: a transfer cut off half-way.
    std::optional<qsizetype> CutAfter;
    // Real-time wait before answering (demo use; tests drive the client's clock instead).
    int DelayMs = 0;
    // The endpoint does its normal work first (a refresh rotates the session's tokens); Hold or
    // Drop then apply to its answer. A held answer goes out on ReleaseHeld.
    bool AfterHandling = false;

    static ScriptedReply Json(int status, QByteArray body);
    // {"code":...,"message":...}; an absent message is left out.
    static ScriptedReply Error(int status, std::optional<std::string> code, std::optional<std::string> message = {});
    static ScriptedReply Text(int status, QByteArray body, QByteArray contentType = "text/html; charset=utf-8");
    static ScriptedReply Held();
    static ScriptedReply Dropped();
    // As a request that reached the server whose answer is late, or lost on the way back.
    static ScriptedReply HeldAfterHandling();
    static ScriptedReply DroppedAfterHandling();

    ScriptedReply& WithHeader(QByteArray name, QByteArray value) {
        Headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    ScriptedReply& CutOffAfter(qsizetype bytes) {
        CutAfter = bytes;
        return *this;
    }
    ScriptedReply& WithReasonPhrase(QByteArray phrase) {
        ReasonPhrase = std::move(phrase);
        return *this;
    }
};

} // namespace Norv::Vorerev::Tools::Backend
