/*
 * Lets a QML test play the search backend. A populator call is stored as a Call and awaited in
 * AwaitCall; resolve or fail fills in the outcome and resumes it, and the destructor answers calls
 * still open. Calls are addressed by their position in m_calls, which also keeps the answered
 * ones, so an index goes on meaning the same call.
 */
#include "SearchSelectTestTypes.h"

#include <QQmlEngine>

#include <exception>
#include <stdexcept>
#include <utility>

namespace Norv::Testing {

struct ScriptedSearchSource::Call {
    QString Query;
    std::stop_token Token;
    std::optional<QVariantList> Items;
    std::exception_ptr Error;
    std::coroutine_handle<> Handle;

    void Answer() {
        // The handle is emptied before resuming, so a second answer to the same call cannot resume
        // a finished coroutine.
        if (auto handle = std::exchange(Handle, {})) {
            handle.resume();
        }
    }
};

namespace {

// Taking the shared_ptr by value keeps the Call alive in the coroutine frame, which the raw
// pointer in Awaiter relies on.
QCoro::Task<QVariantList> AwaitCall(std::shared_ptr<ScriptedSearchSource::Call> call) {
    struct Awaiter {
        ScriptedSearchSource::Call* Self;
        // True when a callsChanged handler answered the call before it was awaited; then nothing
        // suspends.
        bool await_ready() const noexcept { return Self->Items || Self->Error; }
        void await_suspend(std::coroutine_handle<> handle) { Self->Handle = handle; }
        QVariantList await_resume() {
            if (Self->Error) {
                std::rethrow_exception(Self->Error);
            }
            return *Self->Items;
        }
    };
    co_return co_await Awaiter{call.get()};
}

} // namespace

ScriptedSearchSource::ScriptedSearchSource(QObject* parent) : QObject(parent) {
    m_populator = Norv::Vorerev::App::Controls::SearchPopulator([this](QString query, std::stop_token token) {
        auto call = std::make_shared<Call>();
        call->Query = std::move(query);
        call->Token = std::move(token);
        m_calls.push_back(call);
        emit callsChanged();
        return AwaitCall(call);
    });
}

ScriptedSearchSource::~ScriptedSearchSource() {
    for (auto& call : m_calls) {
        if (call->Handle) {
            // An empty list lets the waiting coroutine run on instead of staying suspended for
            // good.
            call->Items = QVariantList();
            call->Answer();
        }
    }
}

QString ScriptedSearchSource::query(int index) const {
    return index >= 0 && index < CallCount() ? m_calls[index]->Query : QString();
}

bool ScriptedSearchSource::isCancelled(int index) const {
    return index >= 0 && index < CallCount() && m_calls[index]->Token.stop_requested();
}

void ScriptedSearchSource::resolve(int index, const QStringList& items) {
    if (index < 0 || index >= CallCount()) {
        return;
    }
    QVariantList list;
    for (const QString& item : items) {
        list.append(item);
    }
    // An empty list still counts as an answer, because await_ready tests whether Items is set, not
    // its length.
    m_calls[index]->Items = list;
    m_calls[index]->Answer();
}

void ScriptedSearchSource::fail(int index) {
    if (index < 0 || index >= CallCount()) {
        return;
    }
    m_calls[index]->Error = std::make_exception_ptr(std::runtime_error("search failed"));
    m_calls[index]->Answer();
}

} // namespace Norv::Testing

namespace {

void RegisterSearchSelectTestTypes() {
    qmlRegisterType<Norv::Testing::SearchItemStandIn>("Norv.Testing.Controls", 1, 0, "SearchItem");
    qmlRegisterType<Norv::Testing::ScriptedSearchSource>("Norv.Testing.Controls", 1, 0, "ScriptedSearchSource");
}
Q_CONSTRUCTOR_FUNCTION(RegisterSearchSelectTestTypes)

} // namespace
