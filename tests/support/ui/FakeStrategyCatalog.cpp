/*
 * Supplies strategy catalogue entries for tests, either from a small fixed table or from fields
 * the test passes in. Build() turns the table into value items, translating their wording through
 * the given settings. build() wraps all of those items in objects, entryOf() wraps the one with a
 * given id, and entry() skips the table altogether. Nothing is cached, so repeated calls create
 * new objects.
 */
#include "Norv/Testing/Ui/FakeStrategyCatalog.h"

#include "Norv/Testing/Ui/FakeStrategyCatalogItem.h"

namespace Norv::Testing::Ui {

using Norv::Vorerev::App::Services::StrategyCatalogItem;

// The prefix column is the stem of three translation keys: "CatGrid" leads to CatGridName,
// CatGridTagline and CatGridDescription. A new row needs all three keys in the translations. Only
// the hedging row is marked available.
std::vector<StrategyCatalogItem> FakeStrategyCatalog::Build(const Norv::Vorerev::App::AppSettingsViewModel& settings) {
    const struct {
        const char* Id;
        const char* Prefix;
        const char* IconKey;
        bool Available;
        int Legs;
        const char* Horizon;
        const char* RiskTier;
        int MinAccounts;
    } rows[] = {
        {"hedging", "CatHedging", "Layers", true, 2, "intra-tick", "neutral", 2},
        {"cash-carry", "CatCashCarry", "Pulse", false, 2, "session", "neutral", 2},
        {"trend-follow", "CatTrend", "Lightning", false, 1, "swing", "directional", 1},
        {"grid", "CatGrid", "Filter", false, 1, "session", "inventory", 1},
    };
    std::vector<StrategyCatalogItem> items;
    for (const auto& r : rows) {
        const QString prefix = QString::fromLatin1(r.Prefix);
        StrategyCatalogItem item;
        item.Id = QString::fromLatin1(r.Id);
        item.Name = settings.Translate(prefix + QStringLiteral("Name"));
        item.Tagline = settings.Translate(prefix + QStringLiteral("Tagline"));
        item.Description = settings.Translate(prefix + QStringLiteral("Description"));
        item.IconKey = QString::fromLatin1(r.IconKey);
        item.Horizon = QString::fromLatin1(r.Horizon);
        item.RiskTier = QString::fromLatin1(r.RiskTier);
        item.Legs = r.Legs;
        item.MinAccounts = r.MinAccounts;
        item.Available = r.Available;
        items.push_back(item);
    }
    return items;
}

// Without settings there is nothing to translate with, so the list comes back empty.
QList<QObject*> FakeStrategyCatalog::build(Norv::Vorerev::App::AppSettingsViewModel* settings) {
    QList<QObject*> entries;
    if (!settings) {
        return entries;
    }
    // The loop keeps the returned vector alive until it ends, which is why its items can be moved
    // from.
    for (StrategyCatalogItem& item : Build(*settings)) {
        entries.append(new FakeStrategyCatalogItem(std::move(item), this));
    }
    return entries;
}

// Gives null for missing settings as well as for an id that is not in the table.
QObject* FakeStrategyCatalog::entryOf(Norv::Vorerev::App::AppSettingsViewModel* settings, const QString& id) {
    if (!settings) {
        return nullptr;
    }
    for (StrategyCatalogItem& item : Build(*settings)) {
        if (item.Id == id) {
            return new FakeStrategyCatalogItem(std::move(item), this);
        }
    }
    return nullptr;
}

// Absent fields fall back to an empty string, 0 or false, so a map with only Id set to "grid"
// gives zero legs and an unavailable entry.
QObject* FakeStrategyCatalog::entry(const QVariantMap& fields) {
    StrategyCatalogItem item;
    item.Id = fields.value(QStringLiteral("Id")).toString();
    item.Name = fields.value(QStringLiteral("Name")).toString();
    item.Tagline = fields.value(QStringLiteral("Tagline")).toString();
    item.Description = fields.value(QStringLiteral("Description")).toString();
    item.IconKey = fields.value(QStringLiteral("IconKey")).toString();
    item.Horizon = fields.value(QStringLiteral("Horizon")).toString();
    item.RiskTier = fields.value(QStringLiteral("RiskTier")).toString();
    item.Legs = fields.value(QStringLiteral("Legs")).toInt();
    item.MinAccounts = fields.value(QStringLiteral("MinAccounts")).toInt();
    item.Available = fields.value(QStringLiteral("Available")).toBool();
    return new FakeStrategyCatalogItem(std::move(item), this);
}

} // namespace Norv::Testing::Ui
