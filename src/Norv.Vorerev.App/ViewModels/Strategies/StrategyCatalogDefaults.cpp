/*
 * Turns a fixed table of strategies into translated catalog items, one per row and in table order.
 * Build copies the plain columns as they stand and asks the translator for the texts, so the
 * result keeps the language in force at the call and has to be built again after a language
 * change.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyCatalogDefaults.h"

namespace Norv::Vorerev::App::ViewModels::Strategies {

namespace {

struct CatalogEntryRow {
    const char* Id;
    const char* KeyStem;  // "Cat" + stem + "Name" / "Tagline" / "Description"
    const char* IconKey;
    bool Available;
    int Legs;
    const char* Horizon;
    const char* RiskTier;
    int MinAccounts;
};

// The stem is separate from the id: "trend-follow" has the stem "Trend", so its name is looked up
// as "CatTrendName". A new or renamed stem needs all three translation keys to match.
constexpr CatalogEntryRow Entries[] = {
    {"hedging", "Hedging", "Layers", true, 2, "intra-tick", "neutral", 2},
    {"cash-carry", "CashCarry", "Pulse", false, 2, "session", "neutral", 2},
    {"trend-follow", "Trend", "Lightning", false, 1, "swing", "directional", 1},
    {"grid", "Grid", "Filter", false, 1, "session", "inventory", 1},
};

} // namespace

std::vector<Services::StrategyCatalogItem> StrategyCatalogDefaults::Build(const ITranslator& settings) {
    std::vector<Services::StrategyCatalogItem> catalog;
    catalog.reserve(std::size(Entries));
    for (const CatalogEntryRow& row : Entries) {
        const QString stem = QStringLiteral("Cat") + QLatin1String(row.KeyStem);
        Services::StrategyCatalogItem item;
        item.Id = QLatin1String(row.Id);
        item.Name = settings.Translate(stem + QStringLiteral("Name"));
        item.Tagline = settings.Translate(stem + QStringLiteral("Tagline"));
        item.Description = settings.Translate(stem + QStringLiteral("Description"));
        item.IconKey = QLatin1String(row.IconKey);
        item.Horizon = QLatin1String(row.Horizon);
        item.RiskTier = QLatin1String(row.RiskTier);
        item.Legs = row.Legs;
        item.MinAccounts = row.MinAccounts;
        item.Available = row.Available;
        catalog.push_back(std::move(item));
    }
    return catalog;
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
