#include "Norv/Testing/ExpectPropertySurface.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/ViewModels/Home/ExecutionSetItem.h"
#include "Norv/Vorerev/App/ViewModels/Home/OrderLeg.h"

#include <QSignalSpy>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Norv::Base::Decimal;
using Norv::Testing::ExpectPropertySurface;
using Norv::Testing::NotifyRecorder;
using Norv::Testing::PropertyAccess;
using Norv::Testing::PropertyNotify;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::BadgeKind;
using Norv::Vorerev::App::Figure;
using Norv::Vorerev::App::FigureTone;
using Norv::Vorerev::App::LegRole;
using Norv::Vorerev::App::PosSide;
using namespace Norv::Vorerev::App::ViewModels::Home;

Decimal D(const char* text) { return Decimal::Parse(text); }

OrderLeg* Leg(QObject* parent, const QString& symbol, std::optional<Decimal> slip, const QString& account = "a1") {
    auto* leg = new OrderLeg(parent);
    leg->SetSymbol(symbol);
    leg->SetAccountId(account);
    leg->SetSide("buy");
    if (slip) {
        leg->SetHasSlippage(true);
        leg->SetSlip(*slip);
    }
    return leg;
}

class HomeRowsTest : public ::testing::Test {
protected:
    void SetUp() override { settings.SetLanguage(AppLanguage::English); }
    AppSettingsViewModel settings;
    QObject owner;
};

TEST_F(HomeRowsTest, LegTextsWithoutSettings) {
    struct Case {
        QString Symbol;
        const char* Price;
        QString Expected;
    };
    const Case cases[] = {
        {"USDJPY", "151.2345", "151.23"},
        {"XAUUSD", "2034.5", "2034.50"},
        {"EURUSD", "1.084", "1.08400"},
        {"usdjpy", "1.5", "1.50000"}, // ordinal: lower case is not the JPY suffix
    };
    for (const auto& c : cases) {
        OrderLeg leg;
        leg.SetSymbol(c.Symbol);
        leg.SetPrice(D(c.Price));
        EXPECT_EQ(leg.PriceText(), c.Expected) << c.Symbol.toStdString();
    }
    OrderLeg leg;
    leg.SetSide("BUY");
    leg.SetLot(D("0.1"));
    leg.SetFillMs(42);
    leg.SetPnl(Figure::Known(D("-3")));
    leg.SetTicket("991");
    EXPECT_TRUE(leg.IsBuy());
    EXPECT_EQ(leg.PosSide(), PosSide::Buy);
    EXPECT_EQ(leg.SideText(), "BUY");
    EXPECT_EQ(leg.LotText(), "0.10 lot");
    EXPECT_EQ(leg.FillMsText(), "42ms");
    EXPECT_EQ(leg.PnlText(), "-$3.00");
    EXPECT_FALSE(leg.PnlIsUp());
    EXPECT_EQ(leg.TicketText(), "#991");
    EXPECT_EQ(leg.RoleLabel(), QString::fromUtf8("—"));
    leg.SetTicket(QString());
    EXPECT_EQ(leg.TicketText(), QString::fromUtf8("#—")) << "a leg refused at open has no ticket";
    leg.SetTicket("991");
    leg.SetPnl(Figure::Known(Decimal()));
    EXPECT_EQ(leg.PnlText(), "+$0.00");
    leg.SetSide("sell");
    EXPECT_EQ(leg.PosSide(), PosSide::Sell);
    EXPECT_EQ(leg.SideText(), "SELL");
    leg.SetRole(LegRole::LegB);
    EXPECT_EQ(leg.RoleLabel(), "B");
    EXPECT_TRUE(leg.IsLegB());
    EXPECT_FALSE(leg.IsLegA());
}

TEST_F(HomeRowsTest, LegTranslatedTextsAreReadAfreshAndNeverAnnounced) {
    OrderLeg leg;
    leg.SetSide("BUY");
    leg.SetSymbol("EURUSD");
    leg.SetHasSlippage(true);
    leg.SetSlip(D("0.00012"));
    leg.SetSettings(&settings);
    QSignalSpy anyNotify(&leg, &QObject::objectNameChanged);
    EXPECT_EQ(leg.SideText(), "Buy");
    EXPECT_EQ(leg.SlippagePoints(), D("12"));
    EXPECT_TRUE(leg.SlippageIsAdverse());
    EXPECT_EQ(leg.SlippageText(), "worse 12 pts");
    const QString english = leg.SideText();
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_NE(leg.SideText(), english);
    EXPECT_EQ(anyNotify.count(), 0);
}

TEST_F(HomeRowsTest, LegSlippageAndStatusTexts) {
    OrderLeg none;
    EXPECT_EQ(none.SlippageText(), QString::fromUtf8("—"));
    EXPECT_FALSE(none.SlippageIsAdverse());
    EXPECT_FALSE(none.SlippageIsImprovement());

    OrderLeg better;
    better.SetSymbol("USDJPY");
    better.SetHasSlippage(true);
    better.SetSlip(D("-0.025"));
    EXPECT_TRUE(better.SlippageIsImprovement());
    EXPECT_EQ(better.SlippageText(), "improved 2.5 pts");

    OrderLeg exact;
    exact.SetSymbol("EURUSD");
    exact.SetHasSlippage(true);
    EXPECT_EQ(exact.SlippageText(), "slip 0 pts");

    OrderLeg status;
    status.SetStatus(Norv::Vorerev::Engine::OrderStatus::OpenFailed);
    EXPECT_EQ(status.StatusText(), "rejected");
    status.SetSettings(&settings);
    EXPECT_EQ(status.StatusText(), settings.Translate("ExecLogOrderStatusRejected"));
}

TEST_F(HomeRowsTest, AccountTitleAndSubtitle) {
    struct Case {
        QString Server, Broker, Login, Platform, AccountId;
        QString Primary, Subtitle, Initial;
    };
    const Case cases[] = {
        {"Srv-1", "Acme", "1001", "MT4", "id", "Srv-1", "1001 · Acme", "S"},
        {"Acme", "Acme", "1001", "MT4", "id", "Acme", "1001 · MT4", "A"},
        {"  ", "Acme", "1001", "MT4", "id", "Acme", "1001 · MT4", "A"},
        {"Srv-1", "Acme", "", "MT4", "id", "Srv-1", "Acme · MT4", "S"},
        {"Srv-1", "Acme", "", "", "id", "Srv-1", "Acme", "S"},
        {"Srv-1", "", "", "MT4", "id", "Srv-1", "MT4", "S"},
        {"Srv-1", "", "", "", "id-7", "Srv-1", "id-7", "S"},
        {"", "", "1001", "", "id", "", "1001", "?"},
    };
    for (const auto& c : cases) {
        OrderLeg leg;
        leg.SetServer(c.Server);
        leg.SetBroker(c.Broker);
        leg.SetLogin(c.Login);
        leg.SetPlatform(c.Platform);
        leg.SetAccountId(c.AccountId);
        EXPECT_EQ(leg.AccountPrimaryDisplay(), c.Primary) << c.Subtitle.toStdString();
        EXPECT_EQ(leg.AccountSubtitle(), c.Subtitle);
        EXPECT_EQ(leg.Initial(), c.Initial);
    }
}

TEST_F(HomeRowsTest, ColorBrushIsOpaqueOrGrey) {
    EXPECT_EQ(OrderLeg::ParseColorBrush("#3366FF"), QColor(0x33, 0x66, 0xFF));
    EXPECT_EQ(OrderLeg::ParseColorBrush("#803366FF").alpha(), 255);
    EXPECT_EQ(OrderLeg::ParseColorBrush("not a colour"), QColor(128, 128, 128));
    EXPECT_EQ(OrderLeg::ParseColorBrush(""), QColor(128, 128, 128));
    OrderLeg leg;
    leg.SetColorHex("#10B981");
    EXPECT_EQ(leg.ColorBrush(), QColor(0x10, 0xB9, 0x81));
}

TEST_F(HomeRowsTest, SetSlippageNetsAndChips) {
    ExecutionSetItem set;
    EXPECT_EQ(set.SlippageSummaryText(), QString::fromUtf8("—"));
    EXPECT_FALSE(set.NetSlippageIsAdverse());
    EXPECT_FALSE(set.NetSlippageIsImprovement());
    EXPECT_EQ(set.LegCountText(), "0 legs");
    EXPECT_TRUE(set.AccountChips().isEmpty());

    // +1.5 and -2 points net to -0.5: an improvement written unsigned.
    auto* a = Leg(&owner, "EURUSD", D("0.000015"), "acc-1");
    auto* b = Leg(&owner, "EURUSD", D("-0.00002"), "acc-2");
    auto* c = Leg(&owner, "EURUSD", std::nullopt, "acc-1");
    set.SetOrders({a, b, c});
    EXPECT_EQ(set.NetSlippagePoints(), D("-0.5"));
    EXPECT_TRUE(set.NetSlippageIsImprovement());
    EXPECT_EQ(set.SlippageSummaryText(), "improved 0.5 pts");
    EXPECT_EQ(set.AccountChips(), (QList<OrderLeg*>{a, b}));
    EXPECT_EQ(set.OrderCountText(), "3");
    EXPECT_EQ(set.LegCountText(), "3 legs");

    ExecutionSetItem mixed;
    mixed.SetOrders({Leg(&owner, "EURUSD", D("0.00003")), Leg(&owner, "EURUSD", D("-0.00005"))});
    mixed.SetSettings(&settings);
    EXPECT_TRUE(mixed.NetSlippageIsImprovement());
    EXPECT_EQ(mixed.SlippageSummaryText(), "improved 2 pts");
}

TEST_F(HomeRowsTest, ASetStatusReadsOnHomeAsItDoesInHistory) {
    using Norv::Vorerev::App::Services::ExecSetDto;
    using Norv::Vorerev::App::Services::ExecSetRow;
    using Norv::Vorerev::App::Services::ExecSetStatus;
    struct Case {
        ExecSetStatus Status;
        bool ClosedAtBroker;
        BadgeKind Kind;
        const char* English;
        const char* Key;
    };
    const Case cases[] = {
        {ExecSetStatus::Running, false, BadgeKind::Running, "running", "ExecLogSetStatusRunning"},
        {ExecSetStatus::Completed, false, BadgeKind::Completed, "completed", "ExecLogSetStatusCompleted"},
        {ExecSetStatus::Partial, false, BadgeKind::Partial, "partial", "ExecLogSetStatusPartial"},
        {ExecSetStatus::Failed, false, BadgeKind::Failed, "failed", "ExecLogSetStatusFailed"},
        // Only a completed set reads "closed at broker"; one still open or refused says so.
        {ExecSetStatus::Completed, true, BadgeKind::Neutral, "closed at broker", "StatusClosedAtBroker"},
        {ExecSetStatus::Running, true, BadgeKind::Running, "running", "ExecLogSetStatusRunning"},
        {ExecSetStatus::Partial, true, BadgeKind::Partial, "partial", "ExecLogSetStatusPartial"},
        {ExecSetStatus::Failed, true, BadgeKind::Failed, "failed", "ExecLogSetStatusFailed"},
    };
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.English) + (c.ClosedAtBroker ? ", a leg closed at broker" : ""));
        ExecutionSetItem set;
        set.SetStatus(c.Status);
        set.SetClosedAtBroker(c.ClosedAtBroker);
        ExecSetDto dto;
        dto.Status = c.Status;
        dto.ClosedAtBroker = c.ClosedAtBroker;
        std::unique_ptr<ExecSetRow> history(ExecSetRow::FromDto(dto, {}));
        EXPECT_EQ(set.StatusKind(), c.Kind);
        EXPECT_EQ(history->StatusKind(), c.Kind);
        EXPECT_EQ(set.StatusText(), QString::fromLatin1(c.English));
        EXPECT_EQ(history->StatusText(), QString::fromLatin1(c.English));
        set.SetSettings(&settings);
        history->SetSettings(&settings);
        EXPECT_EQ(set.StatusText(), settings.Translate(QString::fromLatin1(c.Key)));
        EXPECT_EQ(history->StatusText(), set.StatusText());
    }
}

TEST_F(HomeRowsTest, SetPlainValues) {
    ExecutionSetItem set;
    auto* strategy = new StrategyDescriptor;
    strategy->SetKind("unknown_kind");
    set.SetStrategy(strategy);
    set.SetSymbols({"EURUSD", "XAUUSD"});
    set.SetLatencyMs(37);
    set.SetPnl(Figure::Known(D("12.5")));
    EXPECT_EQ(strategy->parent(), &set);
    EXPECT_EQ(set.StrategyKindDisplay(), "unknown_kind");
    EXPECT_EQ(set.SymbolsText(), "EURUSD · XAUUSD");
    EXPECT_EQ(set.LatencyText(), "37ms");
    EXPECT_EQ(set.PnlText(), "+$12.50");
    set.SetSettings(&settings);
    EXPECT_EQ(set.StrategyKindDisplay(), settings.TranslateStrategyTypeName("unknown_kind"));
}

TEST_F(HomeRowsTest, ASetWhoseLatencyWasNotReadShowsADashNotZero) {
    ExecutionSetItem set;
    EXPECT_EQ(set.LatencyText(), "—");
    EXPECT_TRUE(set.property("LatencyMs").isNull());
    set.SetLatencyMs(0);
    EXPECT_EQ(set.LatencyText(), "0ms");
    EXPECT_EQ(set.property("LatencyMs"), QVariant(0));
}

TEST_F(HomeRowsTest, LanguageSwitchAnnouncesFourTextsUntilDetached) {
    ExecutionSetItem kept;
    ExecutionSetItem dropped;
    auto* leg = Leg(&owner, "EURUSD", D("0.0001"));
    kept.SetOrders({leg});
    kept.SetSettings(&settings);
    EXPECT_EQ(leg->Settings(), &settings);
    dropped.SetSettings(&settings);
    dropped.SetSettings(nullptr);

    NotifyRecorder keptNames(&kept);
    NotifyRecorder droppedNames(&dropped);
    QSignalSpy status(&kept, &ExecutionSetItem::StatusTextChanged);
    settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(keptNames.Names(),
              (QStringList{"StrategyKindDisplay", "SlippageSummaryText", "LegCountText", "StatusText"}));
    EXPECT_EQ(status.count(), 1);
    EXPECT_TRUE(droppedNames.Names().isEmpty());
    EXPECT_EQ(dropped.LegCountText(), "0 legs");

    // The same settings again changes nothing.
    keptNames.Clear();
    kept.SetSettings(&settings);
    EXPECT_TRUE(keptNames.Names().isEmpty());
}

TEST(HomeRowsSurface, MatchesTheBindingTables) {
    using E = Norv::Testing::PropertyExpectation;
    const auto rw = PropertyAccess::ReadWrite;
    const auto ro = PropertyAccess::ReadOnly;
    const auto n = PropertyNotify::Notify;
    const auto k = PropertyNotify::Constant;
    ExecutionSetItem set;
    ExpectPropertySurface(
        set, std::vector<E>{
                 {"Id", "QString", rw, n},
                 {"Strategy", "Norv::Vorerev::App::ViewModels::Home::StrategyDescriptor*", rw, n},
                 {"Created", "QString", rw, n},
                 {"Orders", "QList<QObject*>", rw, n},
                 {"LatencyMs", "QVariant", ro, n},
                 {"IsExpanded", "bool", rw, n},
                 {"StrategyKindDisplay", "QString", ro, n},
                 {"SymbolsText", "QString", ro, k},
                 {"AccountChips", "QList<QObject*>", ro, k},
                 {"LegCountText", "QString", ro, n},
                 {"OrderCountText", "QString", ro, k},
                 {"LatencyText", "QString", ro, k},
                 {"PnlText", "QString", ro, k},
                 {"PnlIsUp", "bool", ro, k},
                 {"PnlIsDown", "bool", ro, k},
                 {"PnlTone", "Norv::Vorerev::App::FigureTone", ro, k},
                 {"StatusKind", "Norv::Vorerev::App::BadgeKind", ro, k},
                 {"StatusText", "QString", ro, n},
                 {"SlippageSummaryText", "QString", ro, n},
                 {"NetSlippageIsImprovement", "bool", ro, k},
                 {"NetSlippageIsAdverse", "bool", ro, k},
             });
    OrderLeg leg;
    std::vector<E> legSurface;
    for (const char* name : {"Symbol", "RoleLabel", "AccountPrimaryDisplay", "AccountSubtitle", "Initial", "TicketText",
                             "SideText", "LotText", "PriceText", "SlippageText", "FillMsText", "PnlText", "StatusText"}) {
        legSurface.push_back({name, "QString", ro, k});
    }
    for (const char* name :
         {"IsLegA", "IsLegB", "IsLegC", "SlippageIsImprovement", "SlippageIsAdverse", "PnlIsUp", "PnlIsDown"}) {
        legSurface.push_back({name, "bool", ro, k});
    }
    legSurface.push_back({"PnlTone", "Norv::Vorerev::App::FigureTone", ro, k});
    legSurface.push_back({"ColorBrush", "QColor", ro, k});
    legSurface.push_back({"PosSide", "Norv::Vorerev::App::PosSide", ro, k});
    ExpectPropertySurface(leg, legSurface);
    EXPECT_EQ(leg.metaObject()->propertyCount() - QObject::staticMetaObject.propertyCount(),
              static_cast<int>(legSurface.size()));
}

} // namespace

#include "Norv/Testing/Ui/ScreenSurfaces.h"

namespace {

// The display controls were built against stand-ins; the real leg serves the same members.
TEST(HomeRowsSurface, LegServesWhatTheControlsRead) {
    Norv::Vorerev::App::ViewModels::Home::OrderLeg leg;
    Norv::Testing::ExpectPropertySurface(leg, Norv::Testing::Ui::OrderLegSurface());
}

// The Home leg and set rows over a profit known, not read, partly known (a set with a leg not
// read) and zero: the text and the tone QML colours by.
TEST_F(HomeRowsTest, LegAndSetProfitsAreAReadingOrADash) {
    struct Case {
        const char* Name;
        std::vector<std::optional<const char*>> Legs;  // none: the leg's profit is not read
        QString LegText;                                 // of the first leg
        FigureTone LegTone;
        QString SetText;
        FigureTone SetTone;
    };
    const std::vector<Case> cases{
        {"known", {"17.90", "-22.50"}, "+$17.90", FigureTone::Up, "-$4.60", FigureTone::Down},
        {"not read", {std::nullopt, std::nullopt}, QString::fromUtf8("—"), FigureTone::Neutral, QString::fromUtf8("—"),
         FigureTone::Neutral},
        {"partly known", {"17.90", std::nullopt}, "+$17.90", FigureTone::Up, QString::fromUtf8("—"),
         FigureTone::Neutral},
        {"zero", {"0", "0"}, "+$0.00", FigureTone::Up, "+$0.00", FigureTone::Up},
    };
    for (const auto& c : cases) {
        ExecutionSetItem set;
        QList<OrderLeg*> legs;
        Figure total = Figure::Known(Decimal());
        for (const auto& pnl : c.Legs) {
            auto* leg = Leg(&owner, "EURUSD", std::nullopt);
            const Figure figure = pnl ? Figure::Known(D(*pnl)) : Figure();
            leg->SetPnl(figure);
            total += figure;
            legs.append(leg);
        }
        set.SetOrders(legs);
        set.SetPnl(total);
        const OrderLeg& first = *legs.front();
        EXPECT_EQ(first.PnlText(), c.LegText) << c.Name;
        EXPECT_EQ(first.PnlTone(), c.LegTone) << c.Name;
        EXPECT_EQ(first.PnlIsUp(), c.LegTone == FigureTone::Up) << c.Name;
        EXPECT_EQ(first.PnlIsDown(), c.LegTone == FigureTone::Down) << c.Name;
        EXPECT_EQ(set.PnlText(), c.SetText) << c.Name;
        EXPECT_EQ(set.PnlTone(), c.SetTone) << c.Name;
        EXPECT_EQ(set.PnlIsUp(), c.SetTone == FigureTone::Up) << c.Name;
        EXPECT_EQ(set.PnlIsDown(), c.SetTone == FigureTone::Down) << c.Name;
        EXPECT_EQ(set.HasPnl(), c.SetTone != FigureTone::Neutral) << c.Name;
    }
}

} // namespace
