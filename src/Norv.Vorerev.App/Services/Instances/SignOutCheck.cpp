/*
 * Guards signing out while strategy instances still have open orders. MaySignOut collects the
 * names of such instances from the ledger and, if there are some, asks the user to confirm. A
 * failed ledger read or a failed alert counts as a no, so sign-out goes ahead only on an empty
 * list or an explicit confirmation.
 */
#include "Norv/Vorerev/App/Services/Instances/SignOutCheck.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace Norv::Vorerev::App::Services {

using Norv::Base::OperationCanceledException;
using Norv::Base::Required;

SignOutCheck::SignOutCheck(std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                           std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                           std::shared_ptr<ViewModels::Dialogs::IModalAlertService> modal,
                           std::shared_ptr<const ITranslator> settings, std::shared_ptr<Norv::Base::ILogger> logger)
    : m_instances(Required(std::move(instances), "instances")),
      m_orders(Required(std::move(orders), "orders")),
      m_modal(Required(std::move(modal), "modal")),
      m_settings(Required(std::move(settings), "settings")),
      m_logger(Required(std::move(logger), "logger")) {}

// Looks at active instances only and reads the orders of each one from the ledger, without asking
// a broker. An instance is listed once, however many open orders it has. Errors are left to the
// caller.
QStringList SignOutCheck::InstancesHoldingOpenLegs(std::stop_token token) const {
    QStringList names;
    for (const auto& instance : m_instances->ListActive(token)) {
        const auto orders = m_orders->ListByInstance(instance.Id, token);
        const bool open = std::any_of(orders.begin(), orders.end(), [](const auto& order) {
            return Engine::IsOpenOrderStatus(order.Status);
        });
        if (!open) continue;
        // An absent or empty display name falls back to the id, so the question never shows a
        // blank entry. Both choices are existing strings, so the reference binds without a copy.
        const std::string& name =
            instance.DisplayName && !instance.DisplayName->empty() ? *instance.DisplayName : instance.Id;
        names.push_back(QString::fromStdString(name));
    }
    return names;
}

// True means that sign-out may go on. Cancellation is the one failure that is thrown on; the
// others are logged and answered with false.
bool SignOutCheck::MaySignOut(std::stop_token token) {
    QStringList holding;
    try {
        holding = InstancesHoldingOpenLegs(token);
    } catch (const OperationCanceledException&) {
        throw;
    } catch (...) {
        m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                             "Sign-out kept: the ledger's open legs could not be read.");
        // Unknown is treated like open: without a ledger read nobody can say that no legs are
        // left.
        return false;
    }
    if (holding.isEmpty()) return true;
    ViewModels::Dialogs::ModalAlertRequest request;
    request.Title = m_settings->Translate(QStringLiteral("SignOutOpenLegsTitle"));
    // Both byte arrays are named because the calls below use their memory; the format is passed as
    // a view into the first. Instances "A" and "B" appear in the body as "A, B".
    const QByteArray format = m_settings->Translate(QStringLiteral("SignOutOpenLegsBodyFmt")).toUtf8();
    const QByteArray list = holding.join(QStringLiteral(", ")).toUtf8();
    request.Body = QString::fromStdString(Norv::Base::FormatIn(
        m_settings->Culture(), std::string_view(format.constData(), static_cast<std::size_t>(format.size())),
        std::string(list.constData(), static_cast<std::size_t>(list.size()))));
    request.PrimaryLabel = m_settings->Translate(QStringLiteral("SignOutOpenLegsStay"));
    request.SecondaryLabel = m_settings->Translate(QStringLiteral("SignOutOpenLegsConfirm"));
    request.Kind = ViewModels::Dialogs::ModalAlertKind::NeedsAttention;
    // Only the secondary button returns true. Other results, such as the primary button, keep the
    // user signed in.
    try {
        // Staying signed in is the first choice: a hurried Enter keeps the legs managed.
        return m_modal->Show(request, token) == ViewModels::Dialogs::ModalAlertResult::Secondary;
    } catch (const OperationCanceledException&) {
        throw;
    } catch (...) {
        m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                             "Sign-out kept: the open-legs question could not be shown.");
        return false;
    }
}

} // namespace Norv::Vorerev::App::Services
