#include "Norv/Testing/Ui/FakeExecutionSetItem.h"
#include "Norv/Testing/Ui/FakeOrderLeg.h"

#include <QVariantList>

#include <functional>

namespace Norv::Testing::Ui {

namespace {

// Keeps the list's order but drops entries that hold no QObject, so the result can be shorter than
// the input. A value that is not a list gives an empty result.
QList<QObject*> ObjectList(const QVariant& value) {
    QList<QObject*> objects;
    for (const QVariant& entry : value.toList()) {
        if (QObject* object = entry.value<QObject*>()) {
            objects.append(object);
        }
    }
    return objects;
}

// The list refers to a temporary array that lives until the call in fill ends, so it must not be
// stored for later.
template<class Row>
using Setters = std::initializer_list<std::pair<const char*, std::function<void(Row&, const QVariant&)>>>;

// Walks the map, not the table, so setters run in QVariantMap's sorted key order: given Orders and
// Id, Id is set first. No setter may count on the table's order.
template<class Row>
void Apply(Row& row, const QVariantMap& values, Setters<Row> setters) {
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        bool known = false;
        for (const auto& [name, set] : setters) {
            if (it.key() == QLatin1String(name)) {
                set(row, it.value());
                known = true;
                break;
            }
        }
        // An unlisted key, such as a misspelt one, stops a debug build with the key in the
        // message. Where Qt's asserts are compiled out, it is skipped.
        Q_ASSERT_X(known, "fill", qPrintable(it.key()));
    }
}

} // namespace

void FakeExecutionSetItem::fill(const QVariantMap& values) {
    using R = FakeExecutionSetItem;
    // LatencyMs is passed on as the raw variant, so a null is not turned into 0 here. StatusKind
    // is cast from a number, which must belong to an enumerator.
    Apply<R>(*this, values, {
        {"Id", [](R& r, const QVariant& v) { r.SetId(v.toString()); }},
        {"Strategy", [](R& r, const QVariant& v) {
             // A bare string is short for a map with just an Id: "s1" becomes {Id: "s1"}. Other
             // values go through toMap, which gives an empty map for a number.
             r.SetStrategy(v.metaType().id() == QMetaType::QString
                               ? QVariantMap{{QStringLiteral("Id"), v.toString()}}
                               : v.toMap());
         }},
        {"StrategyKindDisplay", [](R& r, const QVariant& v) { r.SetStrategyKindDisplay(v.toString()); }},
        {"Created", [](R& r, const QVariant& v) { r.SetCreated(v.toString()); }},
        {"SymbolsText", [](R& r, const QVariant& v) { r.SetSymbolsText(v.toString()); }},
        {"Orders", [](R& r, const QVariant& v) { r.SetOrders(ObjectList(v)); }},
        {"AccountChips", [](R& r, const QVariant& v) { r.SetAccountChips(ObjectList(v)); }},
        {"LegCountText", [](R& r, const QVariant& v) { r.SetLegCountText(v.toString()); }},
        {"OrderCountText", [](R& r, const QVariant& v) { r.SetOrderCountText(v.toString()); }},
        {"LatencyMs", [](R& r, const QVariant& v) { r.SetLatencyMs(v); }},
        {"LatencyText", [](R& r, const QVariant& v) { r.SetLatencyText(v.toString()); }},
        {"PnlText", [](R& r, const QVariant& v) { r.SetPnlText(v.toString()); }},
        {"PnlIsUp", [](R& r, const QVariant& v) { r.SetPnlIsUp(v.toBool()); }},
        {"SlippageSummaryText", [](R& r, const QVariant& v) { r.SetSlippageSummaryText(v.toString()); }},
        {"NetSlippageIsImprovement", [](R& r, const QVariant& v) { r.SetNetSlippageIsImprovement(v.toBool()); }},
        {"NetSlippageIsAdverse", [](R& r, const QVariant& v) { r.SetNetSlippageIsAdverse(v.toBool()); }},
        {"StatusText", [](R& r, const QVariant& v) { r.SetStatusText(v.toString()); }},
        {"StatusKind", [](R& r, const QVariant& v) { r.SetStatusKind(static_cast<Vorerev::App::BadgeKind>(v.toInt())); }},
        {"IsExpanded", [](R& r, const QVariant& v) { r.SetIsExpanded(v.toBool()); }},
        {"IsSelected", [](R& r, const QVariant& v) { r.SetIsSelected(v.toBool()); }},
    });
}

// Shares the loop and the key check with the set's fill but has its own names: Symbol is known
// here, SymbolsText is not.
void FakeOrderLeg::fill(const QVariantMap& values) {
    using R = FakeOrderLeg;
    Apply<R>(*this, values, {
        {"TicketText", [](R& r, const QVariant& v) { r.SetTicketText(v.toString()); }},
        {"RoleLabel", [](R& r, const QVariant& v) { r.SetRoleLabel(v.toString()); }},
        {"IsLegA", [](R& r, const QVariant& v) { r.SetIsLegA(v.toBool()); }},
        {"IsLegB", [](R& r, const QVariant& v) { r.SetIsLegB(v.toBool()); }},
        {"IsLegC", [](R& r, const QVariant& v) { r.SetIsLegC(v.toBool()); }},
        {"AccountPrimaryDisplay", [](R& r, const QVariant& v) { r.SetAccountPrimaryDisplay(v.toString()); }},
        {"Initial", [](R& r, const QVariant& v) { r.SetInitial(v.toString()); }},
        {"AccountSubtitle", [](R& r, const QVariant& v) { r.SetAccountSubtitle(v.toString()); }},
        {"ColorBrush", [](R& r, const QVariant& v) { r.SetColorBrush(v.toString()); }},
        {"SideText", [](R& r, const QVariant& v) { r.SetSideText(v.toString()); }},
        {"PosSide", [](R& r, const QVariant& v) { r.SetPosSide(static_cast<Vorerev::App::PosSide>(v.toInt())); }},
        {"Symbol", [](R& r, const QVariant& v) { r.SetSymbol(v.toString()); }},
        {"LotUnitText", [](R& r, const QVariant& v) { r.SetLotUnitText(v.toString()); }},
        {"PriceText", [](R& r, const QVariant& v) { r.SetPriceText(v.toString()); }},
        {"SlippageText", [](R& r, const QVariant& v) { r.SetSlippageText(v.toString()); }},
        {"SlippageIsImprovement", [](R& r, const QVariant& v) { r.SetSlippageIsImprovement(v.toBool()); }},
        {"SlippageIsAdverse", [](R& r, const QVariant& v) { r.SetSlippageIsAdverse(v.toBool()); }},
        {"FillMsText", [](R& r, const QVariant& v) { r.SetFillMsText(v.toString()); }},
        {"PnlText", [](R& r, const QVariant& v) { r.SetPnlText(v.toString()); }},
        {"PnlIsUp", [](R& r, const QVariant& v) { r.SetPnlIsUp(v.toBool()); }},
        {"StatusText", [](R& r, const QVariant& v) { r.SetStatusText(v.toString()); }},
    });
}

} // namespace Norv::Testing::Ui
