#pragma once

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Controls/ISearchSelectItem.h"
#include "Norv/Vorerev/App/Controls/SearchPopulator.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>
#include <vector>

namespace Norv::Testing::SearchSelect {

// One populator call held open until the test answers it, on the test's thread. A stopped
// token does not end the wait by itself: the call stays pending until Resolve, Fail or
// EndIfStopped, the way a slow search that has not looked at its token yet behaves.
class PendingSearch {
public:
    PendingSearch(QString query, std::stop_token token) : Query(std::move(query)), Token(std::move(token)) {}

    const QString Query;
    const std::stop_token Token;

    auto Wait() {
        struct Awaiter {
            PendingSearch* Self;
            bool await_ready() const noexcept { return Self->m_answer.has_value(); }
            void await_suspend(std::coroutine_handle<> handle) { Self->m_handle = handle; }
            QVariantList await_resume() {
                auto answer = std::move(*Self->m_answer);
                if (auto* error = std::get_if<std::exception_ptr>(&answer)) {
                    std::rethrow_exception(*error);
                }
                return std::get<QVariantList>(std::move(answer));
            }
        };
        return Awaiter{this};
    }

    bool IsWaiting() const { return static_cast<bool>(m_handle); }
    void Resolve(QVariantList items) { Answer(std::move(items)); }
    template<class E>
    void Fail(E error) {
        Answer(std::make_exception_ptr(std::move(error)));
    }
    // What a populator that honours its token does once it notices the stop.
    void EndIfStopped() {
        if (Token.stop_requested()) {
            Fail(Norv::Base::OperationCanceledException());
        }
    }

private:
    void Answer(std::variant<QVariantList, std::exception_ptr> answer) {
        m_answer.emplace(std::move(answer));
        if (auto handle = std::exchange(m_handle, {})) {
            handle.resume();
        }
    }

    std::optional<std::variant<QVariantList, std::exception_ptr>> m_answer;
    std::coroutine_handle<> m_handle;
};

inline QCoro::Task<QVariantList> AwaitPending(std::shared_ptr<PendingSearch> pending) {
    co_return co_await pending->Wait();
}

// A populator whose calls the test answers one by one.
class FakePopulator {
public:
    Norv::Vorerev::App::Controls::SearchPopulator Populator() {
        return Norv::Vorerev::App::Controls::SearchPopulator([this](QString query, std::stop_token token) {
            auto pending = std::make_shared<PendingSearch>(std::move(query), std::move(token));
            Calls.push_back(pending);
            return AwaitPending(pending);
        });
    }

    PendingSearch& Call(std::size_t index) { return *Calls.at(index); }

    // Answers what is still open, so no search outlives the test.
    ~FakePopulator() {
        for (auto& call : Calls) {
            if (call->IsWaiting()) {
                call->Resolve({});
            }
        }
    }

    std::vector<std::shared_ptr<PendingSearch>> Calls;
};

// A QObject item that gives its own texts.
class ServerItem : public QObject, public Norv::Vorerev::App::Controls::ISearchSelectItem {
    Q_OBJECT
    Q_INTERFACES(Norv::Vorerev::App::Controls::ISearchSelectItem)
public:
    ServerItem(QString title, QString subtitle, QString searchText, QObject* parent = nullptr)
        : QObject(parent), m_title(std::move(title)), m_subtitle(std::move(subtitle)), m_searchText(std::move(searchText)) {}

    QString SearchSelectTitle() const override { return m_title; }
    QString SearchSelectSubtitle() const override { return m_subtitle; }
    QString SearchSelectSearchText() const override { return m_searchText; }
    void SetTitle(QString title) { m_title = std::move(title); }

private:
    QString m_title;
    QString m_subtitle;
    QString m_searchText;
};

// A value record compared by value, as the broker directory's options are.
struct ServerRecord {
    QString Server;
    QString Name;
    QString Address;

    QString SearchSelectTitle() const { return Server; }
    QString SearchSelectSubtitle() const { return Name; }
    QString SearchSelectSearchText() const { return Server + u' ' + Name + u' ' + Address; }
    friend bool operator==(const ServerRecord&, const ServerRecord&) = default;
};

} // namespace Norv::Testing::SearchSelect

Q_DECLARE_METATYPE(Norv::Testing::SearchSelect::ServerRecord)
