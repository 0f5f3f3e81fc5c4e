#pragma once

#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace Norv::Testing {

// A modal alert service that answers from a script instead of a user. Each shown alert is
// recorded, then answered by the next scripted step (first in, first out): a button, a failure
// to show it, or a callback that may do either; with the script used up it answers Primary.
// Thread-safe; Show and ShowAsync behave alike.
class ScriptedModalAlerts final : public Norv::Vorerev::App::ViewModels::Dialogs::IModalAlertService {
public:
    using Request = Norv::Vorerev::App::ViewModels::Dialogs::ModalAlertRequest;
    using Result = Norv::Vorerev::App::ViewModels::Dialogs::ModalAlertResult;
    using Step = std::function<Result(const Request&)>;

    // Runs after the alert is recorded, before it is answered (for example to note the moment).
    std::function<void(const Request&)> OnShow;

    void Answer(Result result) {
        Then([result](const Request&) { return result; });
    }
    // The next alert cannot be shown: Show throws this.
    template<class E>
    void Fail(E failure) {
        Then([failure = std::make_exception_ptr(std::move(failure))](const Request&) -> Result {
            std::rethrow_exception(failure);
        });
    }
    void Then(Step step) {
        std::lock_guard lock(m_mutex);
        m_script.push_back(std::move(step));
    }

    QCoro::Task<Result> ShowAsync(Request request, std::stop_token token) override { co_return Show(request, token); }

    Result Show(const Request& request, std::stop_token) override {
        Step step;
        std::function<void(const Request&)> onShow;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            if (!m_script.empty()) {
                step = std::move(m_script.front());
                m_script.pop_front();
            }
            onShow = OnShow;
        }
        if (onShow) onShow(request);
        return step ? step(request) : Result::Primary;
    }

    std::vector<Request> Requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    std::size_t Pending() const {
        std::lock_guard lock(m_mutex);
        return m_script.size();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<Step> m_script;
    std::vector<Request> m_requests;
};

} // namespace Norv::Testing
