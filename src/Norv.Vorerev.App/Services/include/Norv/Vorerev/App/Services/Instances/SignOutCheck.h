#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <stop_token>

namespace Norv::Vorerev::App::Services {

// The step before a sign-out: while signed out nothing manages an instance's open legs, so when
// the ledger holds any the user is told which instances hold them and decides. Blocks on the
// ledger and the dialog: the root model asks it off the UI thread.
class SignOutCheck {
public:
    // ArgumentNullException naming the first missing one of "instances", "orders", "modal",
    // "settings", "logger".
    SignOutCheck(std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                 std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                 std::shared_ptr<ViewModels::Dialogs::IModalAlertService> modal,
                 std::shared_ptr<const ITranslator> settings, std::shared_ptr<Norv::Base::ILogger> logger);

    // The instances not ended whose ledger holds an open leg, by their names (else their ids).
    QStringList InstancesHoldingOpenLegs(std::stop_token token = {}) const;

    // True when the sign-out may go on: no open leg, or the user confirmed after being told. A
    // ledger that cannot be read or a dialog that cannot be shown keeps the session: nothing is
    // decided for the user. A stop propagates.
    bool MaySignOut(std::stop_token token = {});

private:
    const std::shared_ptr<State::Repositories::IStrategyInstancesRepository> m_instances;
    const std::shared_ptr<State::Repositories::IOrdersRepository> m_orders;
    const std::shared_ptr<ViewModels::Dialogs::IModalAlertService> m_modal;
    const std::shared_ptr<const ITranslator> m_settings;
    const std::shared_ptr<Norv::Base::ILogger> m_logger;
};

} // namespace Norv::Vorerev::App::Services
