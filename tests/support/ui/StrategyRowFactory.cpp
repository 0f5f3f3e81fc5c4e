/*
 * Builds and edits the application's own strategy row objects from loosely typed values, so that a
 * caller holding only QObject pointers and variant maps can drive them. The make methods create an
 * object for an owner and return it as a plain QObject; the other methods take such a pointer
 * back, recover its real class through As, and pass the change on. A wrong class or an unknown
 * state number ends in std::invalid_argument. Nothing is stored in the factory itself.
 */
#include "Norv/Testing/Ui/StrategyRowFactory.h"

#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PreCheckItem.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StepRailItem.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/SymbolSpecCompareViewModel.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace Norv::Testing::Ui {

namespace {

using Norv::Vorerev::App::RowListModel;
using namespace Norv::Vorerev::App::ViewModels::Strategies;

// qobject_cast gives null for a null pointer as well as for an object of another class, so both
// cases throw and the result is never null. That is why the callers use it without a check. The
// text completes the message: "row list" reads as "not a row list".
template <class T>
T* As(QObject* object, const char* what) {
    auto* typed = qobject_cast<T*>(object);
    if (!typed) {
        throw std::invalid_argument(std::string("not a ") + what);
    }
    return typed;
}

// The range is checked before the cast because static_cast does no check of its own: 0, 1 and 2
// pass, -1 and 3 throw.
PreCheckState StateOf(int state) {
    if (state < 0 || state > 2) {
        throw std::invalid_argument("pre-check state out of range");
    }
    return static_cast<PreCheckState>(state);
}

// Keeps "not given" apart from "given but empty": a missing key or a null yields no value, while
// an empty text yields an empty string.
std::optional<std::string> OptionalText(const QVariantMap& values, const char* name) {
    const QVariant value = values.value(QString::fromLatin1(name));
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

// A null or undefined value means that this side has no symbol at all. Within a map, a missing
// Digits becomes 0 and a missing currency stays unset.
std::optional<SymbolSpecCompareViewModel::SymbolInfo> SpecOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    const QVariantMap map = value.toMap();
    SymbolSpecCompareViewModel::SymbolInfo symbol;
    symbol.Digits = map.value(QStringLiteral("Digits")).toInt();
    // The decimals are parsed from text, so a value passed as the text "0.00001" reaches the
    // parser digit for digit, without a detour through a double.
    symbol.Point = Norv::Base::Decimal::Parse(map.value(QStringLiteral("Point")).toString().toStdString());
    symbol.ContractSize = Norv::Base::Decimal::Parse(map.value(QStringLiteral("ContractSize")).toString().toStdString());
    symbol.ProfitCurrency = OptionalText(map, "ProfitCurrency");
    symbol.MarginCurrency = OptionalText(map, "MarginCurrency");
    return symbol;
}

} // namespace

// Each field is written on every call, so a key left out of the map gives 0, an empty text or
// false.
QObject* StrategyRowFactory::makeStep(QObject* owner, const QVariantMap& values) const {
    auto* step = new StepRailItem(owner);
    step->SetIndex(values.value(QStringLiteral("Index")).toInt());
    step->SetLabel(values.value(QStringLiteral("Label")).toString());
    step->SetDescription(values.value(QStringLiteral("Description")).toString());
    step->SetIsCurrent(values.value(QStringLiteral("IsCurrent")).toBool());
    step->SetIsDone(values.value(QStringLiteral("IsDone")).toBool());
    step->SetIsUnlocked(values.value(QStringLiteral("IsUnlocked")).toBool());
    return step;
}

QObject* StrategyRowFactory::makeStepList(QObject* owner) const {
    return new RowListModel(StepRailItem::staticMetaObject, owner);
}

QObject* StrategyRowFactory::makeCheckList(QObject* owner) const {
    return new RowListModel(PreCheckItem::staticMetaObject, owner);
}

QObject* StrategyRowFactory::makeCheck(QObject* owner, Norv::Vorerev::App::AppSettingsViewModel* settings, int state,
                                       const QVariantMap& values) const {
    // StateOf runs as a constructor argument, so a bad state throws before an item exists.
    auto* check = new PreCheckItem(settings, StateOf(state), owner);
    check->SetLabel(values.value(QStringLiteral("Label")).toString());
    check->SetCurrentValueText(values.value(QStringLiteral("CurrentValueText")).toString());
    check->SetThresholdText(values.value(QStringLiteral("ThresholdText")).toString());
    return check;
}

void StrategyRowFactory::setCheckState(QObject* check, int state) const {
    As<PreCheckItem>(check, "pre-check row")->SetState(StateOf(state));
}

// Both texts are replaced together; to keep one, pass its present text again.
void StrategyRowFactory::setCheckValues(QObject* check, const QString& currentValue, const QString& threshold) const {
    auto* row = As<PreCheckItem>(check, "pre-check row");
    row->SetCurrentValueText(currentValue);
    row->SetThresholdText(threshold);
}

void StrategyRowFactory::refreshCheck(QObject* check) const {
    As<PreCheckItem>(check, "pre-check row")->RefreshLocalizedText();
}

void StrategyRowFactory::append(QObject* list, QObject* row) const { As<RowListModel>(list, "row list")->Append(row); }

void StrategyRowFactory::removeAt(QObject* list, int index) const {
    As<RowListModel>(list, "row list")->RemoveAt(index);
}

// The target index counts in the list after the removal. With rows A, B, C, moving 0 to 2 leaves
// B, C and then inserts at 2, giving B, C, A.
void StrategyRowFactory::move(QObject* list, int from, int to) const {
    auto* rows = As<RowListModel>(list, "row list");
    // Fetched before the removal, since afterwards the index names another row. The row must
    // outlive RemoveAt to be inserted again.
    QObject* row = rows->At(from);
    rows->RemoveAt(from);
    rows->Insert(to, row);
}

QObject* StrategyRowFactory::makeSpecCompare(QObject* owner, Norv::Vorerev::App::AppSettingsViewModel* settings) const {
    return new SymbolSpecCompareViewModel(settings, owner);
}

void StrategyRowFactory::applySymbols(QObject* compare, const QVariant& symbolA, const QString& statusA,
                                    const QVariant& symbolB, const QString& statusB) const {
    As<SymbolSpecCompareViewModel>(compare, "symbol comparison")->Apply(SpecOf(symbolA), statusA, SpecOf(symbolB), statusB);
}

void StrategyRowFactory::refreshSpecs(QObject* compare) const {
    As<SymbolSpecCompareViewModel>(compare, "symbol comparison")->RefreshLocalizedText();
}

} // namespace Norv::Testing::Ui
