#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#endif
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"

#include <QObject>
#include <QQmlEngine>

namespace Norv::Testing {

// What the Home list tests reach as HomeRows (import Norv.Testing.Home): the Home tab's
// order legs, to show that the rows the view model makes fit the controls built on stand-ins.
class HomeRows final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A leg of role A on a buy, owned by `owner`, with the order status given by its number
    // (the ledger's order status by its number: 5 closed, 8 refused, ...).
    Q_INVOKABLE QObject* makeOrderLeg(QObject* owner, int status, Norv::Vorerev::App::AppSettingsViewModel* settings) const {
        Norv::Vorerev::App::Services::ExecOrderDto dto;
        dto.Symbol = "XAUUSD";
        dto.Side = Norv::Vorerev::App::Services::ExecSide::Buy;
        dto.Ticket = "82749301";
        dto.AccountId = "acct-1";
        dto.Broker = "IC Markets";
        dto.Platform = "MT4";
        dto.Login = "5512093";
        dto.ColorHex = "#2f6fdf";
        dto.Role = Norv::Vorerev::App::LegRole::LegA;
        dto.Lot = Norv::Base::Decimal::Parse("0.10");
        dto.Px = Norv::Base::Decimal::Parse("2351.42");
        dto.FillMs = 80;
        dto.Status = static_cast<Norv::Vorerev::Engine::OrderStatus>(status);
        auto* leg = Norv::Vorerev::App::Services::ExecOrderRow::FromDto(dto, nullptr, owner);
        leg->SetSettings(settings);
        return leg;
    }
};

} // namespace Norv::Testing

namespace {

void RegisterHomeListsTestTypes() {
    qmlRegisterSingletonType<Norv::Testing::HomeRows>("Norv.Testing.Home", 1, 0, "HomeRows",
                                                      [](QQmlEngine*, QJSEngine*) -> QObject* { return new Norv::Testing::HomeRows(); });
}
Q_CONSTRUCTOR_FUNCTION(RegisterHomeListsTestTypes)

} // namespace

#include "HomeListsTestTypes.moc"
