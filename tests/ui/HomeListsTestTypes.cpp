#ifndef Q_MOC_RUN
#include "Norv/Base/Decimal.h"
#endif
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Home/OrderLeg.h"

#include <QObject>
#include <QQmlEngine>

namespace Norv::Testing {

// What the Home list tests reach as HomeRows (import Norv.Testing.Home): the Home tab's own
// order legs, to show that the rows the view model makes fit the controls built on stand-ins.
class HomeRows final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A leg of role A on a buy, owned by `owner`, with the order status given by its number
    // (the ledger's order status by its number: 5 closed, 8 refused, ...).
    Q_INVOKABLE QObject* makeOrderLeg(QObject* owner, int status, Norv::Vorerev::App::AppSettingsViewModel* settings) const {
        using Norv::Vorerev::App::ViewModels::Home::OrderLeg;
        auto* leg = new OrderLeg(owner);
        leg->SetSymbol(QStringLiteral("XAUUSD"));
        leg->SetSide(QStringLiteral("buy"));
        leg->SetTicket(QStringLiteral("82749301"));
        leg->SetAccountId(QStringLiteral("acct-1"));
        leg->SetBroker(QStringLiteral("IC Markets"));
        leg->SetPlatform(QStringLiteral("MT4"));
        leg->SetLogin(QStringLiteral("5512093"));
        leg->SetColorHex(QStringLiteral("#2f6fdf"));
        leg->SetRole(Norv::Vorerev::App::LegRole::LegA);
        leg->SetLot(Norv::Base::Decimal::Parse("0.10"));
        leg->SetPrice(Norv::Base::Decimal::Parse("2351.42"));
        leg->SetFillMs(80);
        leg->SetStatus(static_cast<Norv::Vorerev::Engine::OrderStatus>(status));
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
