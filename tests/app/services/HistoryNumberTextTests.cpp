/*
 * Holds the texts of history order rows against an independent source. Amounts, prices and points
 * are compared with what the general number formatter writes for the same value, across halves,
 * tiny values and very large ones. The other tests cover state kept inside or between rows: slip
 * points after a change of symbol, and texts when hundreds of rows with partly equal fields exist
 * together. Rows come from order records through one helper that takes ownership of them.
 */
#include "HistoryRowTestSupport.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/App/Services/History/ExecOrderRow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace Norv::Vorerev::App::Services;
using namespace Norv::Vorerev::App::Services::Testing;
using Norv::Base::Decimal;

QString General(const Decimal& value, const char* format) {
    return QString::fromStdString(Norv::Base::FormatNumber(value, format));
}

class HistoryNumberTextTest : public PinnedZoneTest {
protected:
    // FromDto returns a raw pointer, and wrapping it at once makes the caller the owner.
    std::unique_ptr<ExecOrderRow> Row(const ExecOrderDto& dto) {
        return std::unique_ptr<ExecOrderRow>(ExecOrderRow::FromDto(dto, Clock));
    }
};

// The rows write their number texts by hand; they must read as the general formatter writes them.
TEST_F(HistoryNumberTextTest, HandWrittenNumbersMatchTheGeneralFormatter) {
    // The list holds halves at two places (0.005) and at five (0.000005), neighbours just below
    // them, a negative that rounds to zero (-0.001), and both signs of 2^96 - 1.
    const char* values[] = {"0",        "0.000",     "-0.001",        "0.005",      "0.004999", "1",
                            "1.5",      "2.345",     "2.355",         "-2.345",     "10",       "100.10",
                            "2000.12",  "0.000005",  "0.0000049",     "1.234565",   "99999.995", "12345678901234567890.5",
                            "79228162514264337593543950335", "-79228162514264337593543950335"};
    for (const char* text : values) {
        const Decimal value = Dec(text);
        // One value fills lot, open price and close price, so every text of a row can be compared
        // with the same reference.
        ExecOrderDto gold = MakeLeg();
        gold.Lot = value;
        gold.Px = value;
        gold.ClosePrice = value;
        ExecOrderDto fx = gold;
        fx.Symbol = "EURUSD";
        const auto goldRow = Row(gold);
        const auto fxRow = Row(fx);
        EXPECT_EQ(goldRow->LotText(), General(value, "0.00")) << text;
        EXPECT_EQ(goldRow->LotLotText(), General(value, "0.00") + " lot") << text;
        EXPECT_EQ(goldRow->PxText(), General(value, "0.00")) << text;
        EXPECT_EQ(fxRow->PxText(), General(value, "0.00000")) << text;
        EXPECT_EQ(fxRow->PriceRangeText(), General(value, "0.00000") + " → " + General(value, "0.00000")) << text;

        // The sign comes from the value before rounding, so -0.001 reads as -$0.00.
        const Decimal magnitude = Decimal::Abs(value);
        const QString sign = value < Decimal() ? QStringLiteral("-$") : QStringLiteral("+$");
        EXPECT_EQ(ExecOrderRow::FormatSignedDollar(value), sign + General(magnitude, "0.00")) << text;
        // Whole amounts use no decimals; others use up to two without trailing zeros, so 100.10
        // gives 100.1 pts.
        const char* pointsFormat = Decimal::Truncate(magnitude) != magnitude ? "0.##" : "0";
        EXPECT_EQ(ExecOrderRow::FormatPoints(magnitude, false, nullptr), General(magnitude, pointsFormat) + " pts")
            << text;
    }
}

// The row keeps the symbol's slip points; a new symbol must not keep the old symbol's points.
TEST_F(HistoryNumberTextTest, SlipPointsFollowASymbolWrittenAfterTheyWereRead) {
    ExecOrderDto dto = MakeLeg();
    dto.HasSlippage = true;
    dto.Slip = Dec("0.12");
    const auto row = Row(dto);
    // Reading the text first matters, as it makes the row work out its points under the old
    // symbol: 0.12 / 0.01 = 12.
    EXPECT_EQ(row->SlipText(), "+12 pts");
    row->SetSymbol(QStringLiteral("EURUSD"));
    // The same slip under EURUSD is 0.12 / 0.00001 = 12000 points.
    EXPECT_EQ(row->SlipText(), "+12000 pts");
    EXPECT_EQ(row->SlipPoints(), Dec("12000"));
}

// Texts repeated across rows are shared; rows with different texts never see each other's.
TEST_F(HistoryNumberTextTest, RowsKeepTheirOwnTextsWhenManyAreBuilt) {
    std::vector<std::unique_ptr<ExecOrderRow>> rows;
    for (int i = 0; i < 300; ++i) {
        // Different divisors make the fields repeat out of step. Row 13 gets acc-6, Server-2,
        // Broker 3 and c13, while row 6 has neither server nor comment.
        ExecOrderDto dto = MakeLeg("T-" + std::to_string(i));
        dto.AccountId = "acc-" + std::to_string(i % 7);
        dto.Server = i % 3 == 0 ? std::string() : "Server-" + std::to_string(i % 11);
        dto.Broker = "Broker " + std::to_string(i % 5);
        dto.Comment = i % 2 == 0 ? std::string() : "c" + std::to_string(i);
        rows.push_back(Row(dto));
    }
    // Checking starts only after all rows exist, so a text overwritten by a later row would show
    // up in an earlier one.
    for (int i = 0; i < 300; ++i) {
        const ExecOrderRow& row = *rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.Ticket(), QString::fromStdString("T-" + std::to_string(i)));
        EXPECT_EQ(row.AccountId(), QString::fromStdString("acc-" + std::to_string(i % 7)));
        EXPECT_EQ(row.Server(), i % 3 == 0 ? QString() : QString::fromStdString("Server-" + std::to_string(i % 11)));
        EXPECT_EQ(row.Broker(), QString::fromStdString("Broker " + std::to_string(i % 5)));
        EXPECT_EQ(row.Comment(), i % 2 == 0 ? QString() : QString::fromStdString("c" + std::to_string(i)));
    }
}

} // namespace
