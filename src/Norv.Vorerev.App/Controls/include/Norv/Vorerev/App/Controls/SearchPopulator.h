#pragma once

#include <QCoro/QCoroTask>
#include <QMetaType>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <stop_token>

namespace Norv::Vorerev::App::Controls {

// The searchable select's asynchronous source: given the trimmed query and a stop token, it
// yields the matching items later. A copyable value that view models expose as a property;
// copies share one function and compare equal, so re-reading the property changes nothing.
class SearchPopulator {
public:
    using Function = std::function<QCoro::Task<QVariantList>(QString query, std::stop_token token)>;

    SearchPopulator() = default;
    explicit SearchPopulator(Function function)
        : m_function(function ? std::make_shared<const Function>(std::move(function)) : nullptr) {}

    bool IsSet() const { return m_function != nullptr; }
    // Precondition: IsSet().
    QCoro::Task<QVariantList> operator()(QString query, std::stop_token token) const {
        return (*m_function)(std::move(query), std::move(token));
    }

    friend bool operator==(const SearchPopulator& a, const SearchPopulator& b) {
        return a.m_function == b.m_function;
    }

private:
    std::shared_ptr<const Function> m_function;
};

} // namespace Norv::Vorerev::App::Controls

Q_DECLARE_METATYPE(Norv::Vorerev::App::Controls::SearchPopulator)
