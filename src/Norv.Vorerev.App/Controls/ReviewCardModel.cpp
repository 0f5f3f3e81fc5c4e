#include "Norv/Vorerev/App/Controls/ReviewCardModel.h"

#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include <QJSValue>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QVariantMap>

#include <set>

namespace Norv::Vorerev::App::Controls {

namespace {

QVariant Unwrapped(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QJSValue>()) {
        return value.value<QJSValue>().toVariant();
    }
    return value;
}

QObject* ObjectOf(const QVariant& value) {
    const QVariant v = Unwrapped(value);
    return v.metaType().flags() & QMetaType::PointerToQObject ? v.value<QObject*>() : nullptr;
}

QObject* ObjectProperty(const QObject* object, const char* name) {
    return object ? ObjectOf(object->property(name)) : nullptr;
}

bool IsSet(const QVariant& value) {
    return value.isValid() && !value.isNull() && value.metaType() != QMetaType::fromType<std::nullptr_t>();
}

QString Text(const QObject* object, const char* name) {
    if (!object) {
        return {};
    }
    const QVariant value = Unwrapped(object->property(name));
    return IsSet(value) ? value.toString() : QString();
}

int Int(const QObject* object, const char* name) { return object ? object->property(name).toInt() : 0; }

bool Flag(const QObject* object, const char* name) { return object && object->property(name).toBool(); }

// Decimals cross as their invariant text; anything that does not read as a number is 0.
Norv::Base::Decimal DecimalOf(const QObject* object, const char* name) {
    const auto value = Norv::Base::Decimal::TryParse(Text(object, name).toStdString());
    return value ? *value : Norv::Base::Decimal();
}

// The catalogue entry's name: a map, an object or a gadget with a `Name`.
QString CatalogName(const QVariant& catalog) {
    const QVariant v = Unwrapped(catalog);
    if (v.metaType() == QMetaType::fromType<QVariantMap>()) {
        return v.toMap().value(QStringLiteral("Name")).toString();
    }
    if (const QObject* object = ObjectOf(v)) {
        return Text(object, "Name");
    }
    if (const QMetaObject* meta = v.metaType().metaObject(); meta && !(v.metaType().flags() & QMetaType::PointerToQObject)) {
        const int index = meta->indexOfProperty("Name");
        if (index >= 0) {
            return meta->property(index).readOnGadget(v.constData()).toString();
        }
    }
    return {};
}

std::optional<ReviewAccount> AccountOf(const QObject* leg) {
    const QObject* account = ObjectProperty(leg, "Account");
    if (!account) {
        return std::nullopt;
    }
    ReviewAccount a;
    a.AccountId = Text(account, "AccountId");
    if (const QVariant login = Unwrapped(account->property("Login")); IsSet(login)) {
        a.Login = login.toString();
    }
    a.BrokerName = Text(account, "BrokerName");
    a.PlatformLabel = Text(account, "PlatformLabel");
    a.AccountPrimaryDisplay = Text(account, "AccountPrimaryDisplay");
    a.Initial = Text(account, "Initial");
    a.ColorBrush = Text(account, "ColorBrush");
    return a;
}

ReviewLeg LegOf(const QObject* leg) { return {AccountOf(leg), Text(leg, "Symbol")}; }

ReviewFailureForm FormOf(const QObject* form) { return {Text(form, "ActionKey"), Int(form, "MaxCount")}; }

QStringList TriggerKeys(const QObject* wizard) {
    const QVariant value = Unwrapped(wizard->property("BackupTriggerEvents"));
    if (value.metaType() == QMetaType::fromType<QStringList>()) {
        return value.toStringList();
    }
    const QObject* list = ObjectOf(value);
    return list ? list->property("keys").toStringList() : QStringList();
}

QStringList BlockingLines(QObject* wizard) {
    QStringList lines;
    QMetaObject::invokeMethod(wizard, "BuildReviewBlockingIssues", Qt::DirectConnection,
                              Q_RETURN_ARG(QStringList, lines));
    return lines;
}

int ToUtcHour(QObject* wizard, int hour) {
    int utc = hour;
    QMetaObject::invokeMethod(wizard, "LocalToUtcHour", Qt::DirectConnection, Q_RETURN_ARG(int, utc),
                              Q_ARG(int, hour));
    return utc;
}

} // namespace

ReviewCardModel::ReviewCardModel(QObject* parent) : QObject(parent) {}

ReviewCardModel::~ReviewCardModel() { Unsubscribe(); }

bool ReviewCardModel::IsWizard(const QObject* object) {
    if (!object) {
        return false;
    }
    const QMetaObject* meta = object->metaObject();
    for (const char* name : {"Settings", "Catalog", "Product", "LegA", "LegB", "LegC", "UseLegC",
                             "OpenFailureProtection", "EntryQualityFailureProtection", "BackupTriggerEvents",
                             "AuditProductLine", "AuditMarginLine"}) {
        if (meta->indexOfProperty(name) < 0) {
            return false;
        }
    }
    return meta->indexOfMethod("LocalToUtcHour(int)") >= 0 && meta->indexOfMethod("BuildReviewBlockingIssues()") >= 0;
}

std::optional<ReviewInput> ReviewCardModel::ReadInput(QObject* wizard) {
    if (!IsWizard(wizard)) {
        return std::nullopt;
    }
    const QObject* legA = ObjectProperty(wizard, "LegA");
    const QObject* legB = ObjectProperty(wizard, "LegB");
    const QObject* legC = ObjectProperty(wizard, "LegC");
    ReviewInput in;
    in.CatalogName = CatalogName(wizard->property("Catalog"));
    in.Product = Text(wizard, "Product");
    in.LegA = LegOf(legA);
    in.LegB = LegOf(legB);
    in.LegC = LegOf(legC);
    in.LegALotText = Text(wizard, "LegALotText");
    in.LegBLotText = Text(wizard, "LegBLotText");
    in.LegCLotText = Text(wizard, "LegCLotText");
    in.UseLegC = Flag(wizard, "UseLegC");
    in.EntryQualityGuardEnabled = Flag(wizard, "EntryQualityGuardEnabled");
    in.EntryQualityGuardSummaryText = Text(wizard, "EntryQualityGuardSummaryText");
    in.SurvivorModeKey = Text(wizard, "SurvivorModeKey");
    in.AllowedHoursStart = Int(wizard, "AllowedHoursStart");
    in.AllowedHoursEnd = Int(wizard, "AllowedHoursEnd");
    in.LatencyBudget = Int(wizard, "LatencyBudget");
    in.MarketMaxQuoteTimeDiffMs = Int(wizard, "MarketMaxQuoteTimeDiffMs");
    in.MarketBasisJumpEnabled = Flag(wizard, "MarketBasisJumpEnabled");
    in.MarketMaxBasisJumpPoints = DecimalOf(wizard, "MarketMaxBasisJumpPoints");
    in.AutoExecute = wizard->property("AutoExecuteKey").toString() != QLatin1String("manual");
    in.MarketMaxSpreadPoints = DecimalOf(wizard, "MarketMaxSpreadPoints");
    in.OpenFailureProtection = FormOf(ObjectProperty(wizard, "OpenFailureProtection"));
    in.EntryQualityFailureProtection = FormOf(ObjectProperty(wizard, "EntryQualityFailureProtection"));
    in.CloseAutomatic = Flag(wizard, "IsCloseModeAutomatic");
    in.CloseOrdersKey = Text(wizard, "CloseOrdersKey");
    in.CloseFailureProtection = FormOf(ObjectProperty(wizard, "CloseFailureProtection"));
    in.BackupTriggerEvents = TriggerKeys(wizard);
    in.BackupDirectionModeKey = Text(wizard, "BackupDirectionModeKey");
    in.BackupFixedDirectionKey = Text(wizard, "BackupFixedDirectionKey");
    in.BackupTpEnabled = Flag(wizard, "BackupTpEnabled");
    in.BackupTakeProfitPoints = DecimalOf(wizard, "BackupTakeProfitPoints");
    in.BackupSlEnabled = Flag(wizard, "BackupSlEnabled");
    in.BackupStopLossPoints = DecimalOf(wizard, "BackupStopLossPoints");
    in.ReviewBlockingLines = BlockingLines(wizard);
    in.AuditProductLine = Text(wizard, "AuditProductLine");
    in.AuditMarginLine = Text(wizard, "AuditMarginLine");
    return in;
}

void ReviewCardModel::SetViewModel(QObject* value) {
    if (m_viewModel == value) {
        return;
    }
    Unsubscribe();
    m_viewModel = value;
    if (value) {
        m_connections.push_back(connect(value, &QObject::destroyed, this, &ReviewCardModel::OnViewModelDestroyed));
    }
    if (IsWizard(value)) {
        Subscribe(value);
    }
    emit viewModelChanged();
    Refresh();
}

void ReviewCardModel::SetViewModelValue(const QVariant& value) { SetViewModel(ObjectOf(value)); }

void ReviewCardModel::Subscribe(QObject* wizard) {
    Follow(wizard);
    for (const char* name : {"LegA", "LegB", "LegC", "OpenFailureProtection", "EntryQualityFailureProtection",
                             "CloseFailureProtection", "BackupTriggerEvents"}) {
        Follow(ObjectProperty(wizard, name));
    }
}

// Every change notification of the object refreshes the card, whatever it names.
void ReviewCardModel::Follow(QObject* object) {
    if (!object) {
        return;
    }
    static const int refresh = ReviewCardModel::staticMetaObject.indexOfSlot("Refresh()");
    const QMetaObject* meta = object->metaObject();
    std::set<int> notifiers;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal()) {
            notifiers.insert(property.notifySignalIndex());
        }
    }
    for (const int signal : notifiers) {
        m_connections.push_back(QMetaObject::connect(object, signal, this, refresh));
    }
}

void ReviewCardModel::Unsubscribe() {
    for (const QMetaObject::Connection& c : m_connections) {
        disconnect(c);
    }
    m_connections.clear();
}

void ReviewCardModel::OnViewModelDestroyed() {
    Unsubscribe();
    m_viewModel = nullptr;
    emit viewModelChanged();
    Refresh();
}

void ReviewCardModel::Refresh() {
    QObject* wizard = m_viewModel;
    const std::optional<ReviewInput> input = ReadInput(wizard);
    if (!input) {
        m_values = ReviewValues{};
    } else {
        auto* settings = qobject_cast<AppSettingsViewModel*>(ObjectProperty(wizard, "Settings"));
        // Without a settings object a key reads as itself, as a key the table lacks does.
        const ReviewTranslate translate = [settings](const QString& key) {
            return settings ? settings->Translate(key) : key;
        };
        m_values = BuildReviewValues(*input, translate, [wizard](int hour) { return ToUtcHour(wizard, hour); });
    }
    emit RcTitleChanged();
    emit LegASubtitleChanged();
    emit LegABrokerChanged();
    emit LegAInitialChanged();
    emit LegATintChanged();
    emit LegBSubtitleChanged();
    emit LegBBrokerChanged();
    emit LegBInitialChanged();
    emit LegBTintChanged();
    emit LegCSubtitleChanged();
    emit LegCBrokerChanged();
    emit LegCInitialChanged();
    emit LegCTintChanged();
    emit LegASymLotChanged();
    emit LegBSymLotChanged();
    emit LegCSymLotChanged();
    emit EntryQualityFloorTextChanged();
    emit SurvivorTextChanged();
    emit AllowedHoursTextChanged();
    emit MaxQuoteAgeTextChanged();
    emit MaxSpreadTextChanged();
    emit MaxQuoteTimeDiffTextChanged();
    emit BasisJumpTextChanged();
    emit EntryModeTextChanged();
    emit EntryQualityProtectionTextChanged();
    emit OpenFailureProtectionTextChanged();
    emit CloseOrdersTextChanged();
    emit CloseFailureProtectionTextChanged();
    emit BackupTriggersTextChanged();
    emit BackupDirectionTextChanged();
    emit BackupTpTextChanged();
    emit BackupSlTextChanged();
    emit HasLegCChanged();
    emit HasReviewBlockingIssuesChanged();
    emit ReviewBlockingLinesChanged();
    emit AuditLinesChanged();
}

} // namespace Norv::Vorerev::App::Controls
