/*
 * Pins what history rows offer to the user interface and how their texts are formed. Property
 * lists are compared with the Qt meta-object by name, type, access and notification, because
 * bindings find properties by name at run time. The remaining tests write properties, check that
 * dependent texts follow without a signal, and make sure that rows built from the same record do
 * not affect each other. The fixture creates the rows and owns them, so tests and set rows work
 * with plain pointers. Number texts are finally compared with the general formatter over fixed and
 * generated values.
 */
#include "HistoryRowTestSupport.h"

#include "Norv/Testing/ExpectPropertySurface.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"

#include "Norv/Base/NumberFormat.h"

#include <QMetaProperty>

#include <random>

#include <memory>
#include <vector>

namespace Norv::Vorerev::App::Services::Testing {
namespace {

using Norv::Testing::ExpectPropertySurface;
using Norv::Testing::NotifyRecorder;
using Norv::Testing::PropertyAccess;
using Norv::Testing::PropertyExpectation;
using Norv::Testing::PropertyNotify;
using Norv::Base::Decimal;

// For values that stay as built: no write access, and marked constant so that a binding needs no
// change signal.
PropertyExpectation Stored(const char* name, const char* type) {
    return {QString::fromLatin1(name), QString::fromLatin1(type), PropertyAccess::ReadOnly, PropertyNotify::Constant};
}
// For texts that can change without a write to the row, hence read-only but with a notify signal.
PropertyExpectation Translated(const char* name) {
    return {QString::fromLatin1(name), QStringLiteral("QString"), PropertyAccess::ReadOnly, PropertyNotify::Notify};
}
// A plain store: writable, with a notify signal that is never raised.
PropertyExpectation Writable(const char* name, const char* type) {
    return {QString::fromLatin1(name), QString::fromLatin1(type), PropertyAccess::ReadWrite, PropertyNotify::Notify};
}
// A figure that moves with the market: read-only, announced when it changes.
PropertyExpectation Live(const char* name, const char* type) {
    return {QString::fromLatin1(name), QString::fromLatin1(type), PropertyAccess::ReadOnly, PropertyNotify::Notify};
}
PropertyExpectation Text(const char* name) { return Stored(name, "QString"); }
PropertyExpectation Flag(const char* name) { return Stored(name, "bool"); }

// A gadget's property: name, type and whether QML may write it.
void ExpectGadgetProperty(const QMetaObject& meta, const char* name, const char* type, bool writable) {
    // indexOfProperty gives -1 for an unknown name. The assertion then leaves this helper before
    // the index is used, while the calling test goes on.
    const int index = meta.indexOfProperty(name);
    ASSERT_GE(index, 0) << meta.className() << " has no property " << name;
    // Type names are C strings, so their characters are compared and not their addresses.
    EXPECT_STREQ(meta.property(index).typeName(), type) << name;
    EXPECT_EQ(meta.property(index).isWritable(), writable) << name;
}

// Owns every row a test asks for until the test ends. The vectors hold unique pointers, so growing
// them moves the pointers and leaves the rows where they are; addresses given out earlier stay
// valid.
class HistoryRowSurfaceTest : public PinnedZoneTest {
protected:
    ExecOrderRow* Order(const ExecOrderDto& dto) {
        m_orders.emplace_back(ExecOrderRow::FromDto(dto, Clock));
        return m_orders.back().get();
    }
    // The legs are borrowed: they should come from Order, whose rows live as long as the fixture.
    ExecSetRow* Set(const ExecSetDto& dto, std::vector<ExecOrderRow*> legs) {
        m_sets.emplace_back(ExecSetRow::FromDto(dto, std::move(legs), Clock));
        return m_sets.back().get();
    }

private:
    // Declared before the sets and therefore destroyed after them, so a set's leg pointers stay
    // valid for the set's whole life.
    std::vector<std::unique_ptr<ExecOrderRow>> m_orders;
    std::vector<std::unique_ptr<ExecSetRow>> m_sets;
};

TEST_F(HistoryRowSurfaceTest, TheSetRowOffersEveryBoundPropertyWithItsAccess) {
    // An empty record without legs is enough, because the property list belongs to the class and
    // not to the data.
    auto* row = Set(ExecSetDto{}, {});
    ExpectPropertySurface(*row, {
        Writable("IsExpanded", "bool"), Writable("Id", "QString"), Text("TimeText"), Translated("DateText"),
        Text("SymbolsText"), Writable("Accounts", "QVariantList"), Translated("AccountCountLabel"),
        Text("OrderCountText"), Text("LatencyText"), Text("PnlText"), Flag("PnlIsPositive"), Flag("PnlIsNegative"),
        Translated("StatusText"), Stored("StatusKind", "Norv::Vorerev::App::BadgeKind"), Translated("LegsHeaderText"),
        Writable("Legs", "QList<QObject*>"), Translated("StrategyKindDisplay"), Text("StrategyIdText"),
        Translated("CandidateBasisText"), Flag("CandidateBasisIsPositive"), Flag("CandidateBasisIsNegative"),
        Translated("EntryBasisText"), Flag("EntryBasisIsPositive"), Flag("EntryBasisIsNegative"),
        Translated("ExitBasisText"), Flag("ExitBasisIsPositive"), Flag("ExitBasisIsNegative"),
        Text("SubmittedTimeText"), Text("OpenConfirmedTimeText"), Text("OpenConfirmedOffsetText"),
        Text("CloseSubmittedTimeText"), Text("CloseSubmittedOffsetText"), Translated("FinalStepLabelUpper"),
        Text("FinalStepTimeText"), Text("FinalStepOffsetText"), Flag("FinalStepIsFailure"), Text("Bridge"),
        Text("OrderTypesText"), Text("CommissionText"), Text("SwapText"), Text("NetText"), Flag("NetIsPositive"),
        Translated("MetaText"),
    });
    // Account references are gadgets without a QObject base, so their static meta-object is
    // examined directly; all three display properties must be read-only.
    ExpectGadgetProperty(ExecAccountRef::staticMetaObject, "ColorBrush", "QString", false);
    ExpectGadgetProperty(ExecAccountRef::staticMetaObject, "AccountPrimaryDisplay", "QString", false);
    ExpectGadgetProperty(ExecAccountRef::staticMetaObject, "Initial", "QString", false);
}

TEST_F(HistoryRowSurfaceTest, TheOrderRowOffersEveryBoundPropertyWithItsAccess) {
    auto* row = Order(MakeLeg());
    ExpectPropertySurface(*row, {
        Flag("IsLegA"), Flag("IsLegB"), Flag("IsLegC"), Text("RoleLabel"), Text("ColorBrush"), Text("Initial"),
        Text("AccountPrimaryDisplay"), Translated("OrderMetaText"), Translated("SideLotText"), Flag("SideIsBuy"),
        Flag("SideIsSell"), Writable("Symbol", "QString"), Text("PxText"), Translated("SlipInlineText"),
        Flag("SlipIsImprovement"), Flag("SlipIsAdverse"), Text("FillText"), Live("PnlText", "QString"),
        Live("PnlIsPositive", "bool"), Live("PnlIsNegative", "bool"), Translated("StatusText"), Translated("StatusBadgeText"),
        Stored("StatusKind", "Norv::Vorerev::App::BadgeKind"), Text("AccountKvText"), Writable("Platform", "QString"), Writable("IsExpanded", "bool"), Text("TicketLabel"),
        Text("TimeText"), Translated("DateText"), Text("AccountTablePrimary"), Text("AccountTableSecondary"),
        Translated("SideText"), Text("LotText"), Text("PriceRangeText"), Translated("SlipText"),
        Translated("SlipSignalText"), Flag("HasSlipSignal"), Writable("SetId", "QString"), Text("SubmittedTime"),
        Text("OpenConfirmedTime"), Text("OpenConfirmedOffsetText"), Text("CloseSubmittedTime"),
        Text("CloseSubmittedOffsetText"), Translated("FinalStepLabelUpper"), Text("FinalStepTime"),
        Text("FinalStepOffsetText"), Flag("FinalStepIsFailure"), Text("TypeUpper"), Text("LotLotText"),
        Text("RequestedPriceText"), Text("ClosePriceText"), Translated("SlipPipText"), Writable("TimeInForce", "QString"),
        Writable("Route", "QString"), Writable("Strategy", "Norv::Vorerev::App::Services::ExecStrategyRef"),
        Writable("Comment", "QString"), Text("CommissionText"), Text("SwapText"), Text("NetText"), Flag("NetIsPositive"),
    });
    // Unlike the account reference's display properties, the strategy's Id may be written.
    ExpectGadgetProperty(ExecStrategyRef::staticMetaObject, "Id", "QString", true);
}

TEST_F(HistoryRowSurfaceTest, PlainStoresWriteWithoutAnnouncingAndTheirReadersFollow) {
    auto* order = Order(MakeLeg());
    auto* set = Set(ExecSetDto{}, {});
    // The recorders are attached before the first write, otherwise an early signal would go
    // unseen.
    NotifyRecorder orderNotices(order);
    NotifyRecorder setNotices(set);

    // setProperty returns false when the declared property cannot be written or the value cannot
    // be converted, so the write itself is asserted before its effect is read.
    ASSERT_TRUE(order->setProperty("Symbol", QStringLiteral("EURUSD")));
    EXPECT_EQ(order->PxText(), "2000.50000") << "the price format follows the written symbol";
    ASSERT_TRUE(order->setProperty("Route", QStringLiteral("LP-9")));
    // A custom gadget type has to be wrapped explicitly to travel through the property system.
    ASSERT_TRUE(order->setProperty("Strategy", QVariant::fromValue(ExecStrategyRef{"SI-9", "n", "k"})));
    EXPECT_EQ(order->Strategy().Id, "SI-9");
    EXPECT_EQ(order->property("Strategy").value<ExecStrategyRef>().IdText(), "SI-9");
    // The meta line is formed from the current route, so the written value appears at its end.
    EXPECT_TRUE(order->OrderMetaText().endsWith(" · LP-9"));

    ASSERT_TRUE(set->setProperty("Id", QStringLiteral("set-9")));
    // The property accepts any QObject, so the set itself is passed as a second entry to show that
    // it is filtered out.
    ASSERT_TRUE(set->setProperty("Legs", QVariant::fromValue(QList<QObject*>{order, set})));
    // The list holds variants, each wrapping one account reference. This one has an empty server,
    // so its display text falls back to Alpha.
    ASSERT_TRUE(set->setProperty("Accounts",
                                 QVariantList{QVariant::fromValue(ExecAccountRef{"a", "Alpha", "MT4", "#010203", "1", ""})}));
    EXPECT_EQ(set->Id(), "set-9");
    EXPECT_EQ(set->Legs(), (std::vector<ExecOrderRow*>{order})) << "only order rows are legs";
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(set->Accounts().size(), 1u);
    EXPECT_EQ(set->property("Accounts").toList()[0].value<ExecAccountRef>().AccountPrimaryDisplayText(), "Alpha");
    // No write above may have raised a signal on either row, although dependent texts did change.
    EXPECT_TRUE(orderNotices.Names().isEmpty());
    EXPECT_TRUE(setNotices.Names().isEmpty());
}

// Rows built from equal records share their texts; a store into one row must not reach the others.
TEST_F(HistoryRowSurfaceTest, PlainStoresChangeOnlyTheRowWrittenWhenItsTextsAreShared) {
    // Both rows come from the same record, the case in which they may hold the same text objects.
    const ExecOrderDto dto = MakeLeg();
    auto* written = Order(dto);
    auto* other = Order(dto);
    // These texts are taken before the first store, so the later comparison shows whether the
    // other row moved.
    const QString otherMeta = other->OrderMetaText();
    const QString otherPx = other->PxText();

    // Six different setters run on one row only; each has to detach that row from the shared
    // texts.
    written->SetSymbol(QStringLiteral("EURUSD"));
    written->SetRoute(QStringLiteral("LP-9"));
    written->SetTimeInForce(QStringLiteral("FOK"));
    written->SetComment(QStringLiteral("hedge"));
    written->SetPlatform(QStringLiteral("MT5"));
    written->SetStrategy(ExecStrategyRef{"SI-9", "n", "k"});

    // The line joins ticket, order type, time in force and route. The type was not written, so
    // MARKET remains between the new values.
    EXPECT_EQ(written->OrderMetaText(), QStringLiteral("Ticket #T-1 · MARKET · FOK · LP-9"));
    EXPECT_EQ(written->PxText(), "2000.50000");
    EXPECT_EQ(written->Comment(), "hedge");
    EXPECT_EQ(written->Platform(), "MT5");
    EXPECT_EQ(written->Strategy().Id, "SI-9");
    EXPECT_EQ(written->AccountKvText(), other->AccountKvText()) << "the account texts are left as they were";

    // From here on every field written above is read from the untouched row and must still show
    // the record's value.
    EXPECT_EQ(other->Symbol(), "XAUUSD");
    EXPECT_EQ(other->Route(), QString::fromUtf8(dto.Route));
    EXPECT_EQ(other->TimeInForce(), "IOC");
    EXPECT_EQ(other->Comment(), "");
    EXPECT_EQ(other->Platform(), "MT4");
    EXPECT_EQ(other->Strategy().Id, "SI-1");
    EXPECT_EQ(other->OrderMetaText(), otherMeta);
    EXPECT_EQ(other->PxText(), otherPx);
    EXPECT_EQ(Order(dto)->Symbol(), "XAUUSD") << "a row built afterwards gets the record's texts";

    ExecSetDto setDto;
    setDto.Accounts = {ExecAccountRef{"a", "Alpha", "MT4", "#010203", "1", ""}};
    auto* writtenSet = Set(setDto, {});
    auto* otherSet = Set(setDto, {});
    // Clearing the list of one set must not empty the list of the set built from the same record.
    writtenSet->SetAccountValues({});
    EXPECT_TRUE(writtenSet->Accounts().empty());
    EXPECT_EQ(otherSet->Accounts(), setDto.Accounts);
}

TEST_F(HistoryRowSurfaceTest, OrderTypesRoutesPricesAndLoginsFollowTheirExactRules) {
    auto limit = MakeLeg("1");
    limit.OrderType = "limit";
    auto upper = MakeLeg("2");
    upper.OrderType = "LIMIT";
    auto stop = MakeLeg("3");
    stop.OrderType = "stop";
    auto* set = Set(ExecSetDto{}, {Order(limit), Order(upper), Order(stop)});
    // Types are put in upper case before duplicates are dropped, so limit and LIMIT make one entry
    // and three legs give two types.
    EXPECT_EQ(set->OrderTypesText(), "LIMIT / STOP");

    auto untyped = MakeLeg("4");
    untyped.OrderType.clear();
    auto* plain = Order(untyped);
    EXPECT_EQ(plain->TypeUpper(), "") << "a missing order type reads as empty";

    struct RouteCase {
        const char* Route;
        const char* Meta;
    };
    // A hyphen, a dash and plain blanks all stand for no route: the line then ends after the time
    // in force, with no separator left over. Only LP-1 is added.
    for (const RouteCase& c : {RouteCase{"-", "Ticket #9 · LIMIT · GTC"}, RouteCase{"—", "Ticket #9 · LIMIT · GTC"},
                               RouteCase{"  ", "Ticket #9 · LIMIT · GTC"},
                               RouteCase{"LP-1", "Ticket #9 · LIMIT · GTC · LP-1"}}) {
        auto dto = MakeLeg("9");
        dto.OrderType = "limit";
        dto.TimeInForce = "GTC";
        dto.Route = c.Route;
        EXPECT_EQ(Order(dto)->OrderMetaText(), QString::fromUtf8(c.Meta)) << c.Route;
    }

    struct PriceCase {
        const char* Symbol;
        const char* Price;
        const char* Text;
    };
    // Decimals depend on an exact match of the symbol's case: 155.1 reads 155.10 for USDJPY but
    // 155.10000 for usdjpy, which gets the five places also used for EURUSD.
    for (const PriceCase& c : {PriceCase{"USDJPY", "155.1", "155.10"}, PriceCase{"XAUUSD", "155.1", "155.10"},
                               PriceCase{"EURUSD", "1.1", "1.10000"}, PriceCase{"usdjpy", "155.1", "155.10000"}}) {
        auto dto = MakeLeg();
        dto.Symbol = c.Symbol;
        dto.Px = Dec(c.Price);
        EXPECT_EQ(Order(dto)->PxText(), QString::fromUtf8(c.Text)) << c.Symbol;
    }

    // Two spaces are used because the two texts treat a blank login differently: the table skips
    // it, while the key-value text keeps it. The expected three leading spaces are the login's two
    // plus the one before the separator dot.
    auto blankLogin = MakeLeg();
    blankLogin.Login = "  ";
    auto* blank = Order(blankLogin);
    EXPECT_EQ(blank->AccountTablePrimary(), "Alpha-Live") << "blank login: the primary display";
    EXPECT_EQ(blank->AccountKvText(), "   · Alpha Markets") << "only an empty login is skipped here";
}

TEST_F(HistoryRowSurfaceTest, AccountChipsFallBackFromServerToBrokerToAQuestionMark) {
    // The server, last in the list, is a single space and counts as missing, so the broker name is
    // shown.
    EXPECT_EQ((ExecAccountRef{"a", "Beta", "MT4", "#010203", "1", " "}).AccountPrimaryDisplayText(), "Beta");
    // The initial is taken from the text actually displayed, here the B of Beta.
    EXPECT_EQ((ExecAccountRef{"a", "Beta", "MT4", "#010203", "1", " "}).InitialText(), "B");
    // With neither server nor broker there is no letter to take, so a question mark fills the
    // chip.
    EXPECT_EQ((ExecAccountRef{"a", "", "MT4", "#010203", "1", ""}).InitialText(), "?");
    // A six-digit colour gains a full alpha channel in front: #010203 becomes #FF010203.
    EXPECT_EQ((ExecAccountRef{"a", "", "MT4", "#010203", "1", "Srv"}).ColorBrushText(), "#FF010203");
    EXPECT_EQ((ExecAccountRef{"a", "", "MT4", "teal", "1", "Srv"}).ColorBrushText(), "#FF808080")
        << "an unparsable colour is grey";
}

TEST_F(HistoryRowSurfaceTest, MoneyPointAndPriceTextsMatchTheGeneralNumberFormatter) {
    // Scales 0 to 7, magnitudes up to 10^9, halves included: the rows' own digits must equal the
    // general .NET-style formatter's for every value.
    std::mt19937_64 random(20241215);
    // Picked by hand for rounding: 1.995 at two places and 99999.999995 at five both carry into
    // the whole part, and -0.001 keeps its minus although its digits become zero.
    std::vector<Decimal> values{Dec("0"), Dec("0.005"), Dec("0.015"), Dec("0.125"), Dec("2.5"), Dec("1.995"),
                                Dec("0.000005"), Dec("99999.999995"), Dec("1.10"), Dec("100"), Dec("-0.001"),
                                Dec("-12.345"), Dec("-0.005")};
    // The generator has a fixed seed, so these 4000 values are the same on each run and a failure
    // can be repeated.
    for (int i = 0; i < 4000; ++i) {
        // The number stays below 10^12, which needs more than 32 bits; it is therefore handed over
        // below as a low and a middle word, with the high word zero.
        const auto digits = static_cast<long long>(random() % 1'000'000'000'000ULL);
        // The scale moves the decimal point: digits 123456 with scale 4 make 12.3456.
        const int scale = static_cast<int>(random() % 8);
        // About one value in three is negative.
        values.push_back(Decimal::FromParts(static_cast<std::uint32_t>(digits), static_cast<std::uint32_t>(digits >> 32),
                                            0, random() % 3 == 0, scale));
    }
    const auto general = [](const Decimal& value, std::string_view format) {
        return QString::fromStdString(Norv::Base::FormatNumber(value, format));
    };
    // Assertions are used in this loop so that the first bad value ends the test, instead of
    // thousands of rows repeating the same failure.
    for (const Decimal& value : values) {
        const Decimal magnitude = Decimal::Abs(value);
        const QString sign = value < Decimal() ? QStringLiteral("-$") : QStringLiteral("+$");
        ASSERT_EQ(ExecOrderRow::FormatSignedDollar(value), sign + general(magnitude, "0.00")) << value;
        // The whole or fractional choice is made on the exact value before rounding: 100 reads 100
        // pts, 2.5 reads 2.5 pts and 1.10 reads 1.1 pts.
        const bool whole = Decimal::Truncate(magnitude) == magnitude;
        const QString points = general(magnitude, whole ? "0" : "0.##");
        // The signed value goes in but only the end of the text is compared, which leaves a
        // leading sign out of this check.
        ASSERT_TRUE(ExecOrderRow::FormatPoints(value, false, nullptr).endsWith(points + " pts")) << value;
        auto dto = MakeLeg();
        // The price keeps its sign so that negative numbers at five places are covered too, while
        // the lot takes the magnitude.
        dto.Px = value;
        dto.Lot = magnitude;
        // This symbol selects five decimals for the price, the longest format the rows are tested
        // with.
        dto.Symbol = "EURUSD";
        // The fixture keeps each of these rows until the test ends, 4013 in all: 13 fixed values
        // and 4000 generated ones.
        auto* row = Order(dto);
        ASSERT_EQ(row->PxText(), general(value, "0.00000")) << value;
        ASSERT_EQ(row->LotText(), general(magnitude, "0.00")) << value;
    }
}

} // namespace
} // namespace Norv::Vorerev::App::Services::Testing
