/*
 * Plays the strategy wizard for tests: it owns three leg rows, three failure protection forms and
 * a trigger list, and keeps the texts a test gives it. Picking an account on leg A or B updates
 * the ids that leg C may not use. BuildReviewInput() gathers the whole state into one value for
 * the review, reading most of it by property name through the small helpers in the unnamed
 * namespace. ReviewNotifiers() lists the objects that this state is read from, so the two have to
 * be kept in step.
 */
#include "Norv/Testing/Ui/FakeStrategyWizardViewModel.h"

#include "Norv/Testing/Ui/FakeFailureProtectionForm.h"
#include "Norv/Testing/Ui/FakeWizardLegSlot.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"

#include <QHash>
#include <QJSValue>
#include <QMetaProperty>

namespace Norv::Testing::Ui {

using Norv::Vorerev::App::RelayCommand;

FakeStrategyWizardViewModel::FakeStrategyWizardViewModel(QObject* parent) : QObject(parent) {
    // One command serves all three rows and learns from its parameter which row to clear. The leg
    // members are read when it runs, not when it is made, so it can be created before they are
    // assigned. Any key other than A, B or C selects null, the cast then fails and nothing
    // happens.
    auto* clear = new RelayCommand(
        [this](const QVariant& parameter) {
            const QString key = parameter.toString();
            QObject* leg = key == u"A" ? m_LegA : key == u"B" ? m_LegB : key == u"C" ? m_LegC : nullptr;
            if (auto* row = qobject_cast<FakeWizardLegSlot*>(leg)) {
                row->SetAccount(nullptr);
            }
        },
        {}, this);
    QObject* legs[3] = {};
    const char* keys[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        auto* row = new FakeWizardLegSlot(this);
        row->SetKey(QString::fromLatin1(keys[i]));
        row->SetClearCommand(clear);
        legs[i] = row;
    }
    m_LegA = legs[0];
    m_LegB = legs[1];
    m_LegC = legs[2];
    // Only A and B are watched because the reserved ids come from them alone. The static_cast is
    // valid because both members were filled with FakeWizardLegSlot rows just above. The
    // connections belong to these row objects, not to whatever the members may hold later.
    for (QObject* leg : {m_LegA, m_LegB}) {
        connect(static_cast<FakeWizardLegSlot*>(leg), &FakeWizardLegSlot::AccountChanged, this,
                [this] { RefreshReservedIds(false); });
    }
    m_ToggleLegCCommand = new RelayCommand([this] { SetUseLegC(!m_UseLegC); }, {}, this);
    // Made with the wizard and never replaced, as the real forms and trigger list are.
    m_OpenFailureProtection = new FakeFailureProtectionForm(this);
    m_EntryQualityFailureProtection = new FakeFailureProtectionForm(this);
    m_CloseFailureProtection = new FakeFailureProtectionForm(this);
    m_BackupTriggerEvents = new Norv::Vorerev::App::Controls::KeyList(this);
}

// Drops the link to the previous settings first; otherwise a language change there would still be
// announced here, and setting the same object twice would announce each change twice. A null value
// leaves the wizard unlinked and is passed on to the rows as well.
void FakeStrategyWizardViewModel::SetSettings(Norv::Vorerev::App::AppSettingsViewModel* value) {
    disconnect(m_languageConnection);
    m_Settings = value;
    if (value) {
        m_languageConnection =
            connect(value, &Norv::Vorerev::App::AppSettingsViewModel::LanguageChanged, this, [this] {
                // No value changes here. The signals make bindings read these texts again after a
                // language switch, so a further language-dependent text needs its signal in this
                // list.
                emit ExecutionModeTextChanged();
                emit ExecutionCadenceTextChanged();
                emit EntryBandTextChanged();
                emit EntryQualityGuardSummaryTextChanged();
                emit PreviewSummaryChanged();
                emit PreviewRunChanged();
                emit ExitPolicyLabelChanged();
                emit AuditProductLineChanged();
                emit AuditMarginLineChanged();
                emit reviewBlockingLinesChanged();
            });
    }
    for (QObject* leg : {m_LegA, m_LegB, m_LegC}) {
        // The leg members are plain QObject pointers, so a leg that is null or of another type is
        // passed over.
        if (auto* row = qobject_cast<FakeWizardLegSlot*>(leg)) {
            row->SetSettings(value);
        }
    }
}

// Applies many texts in one call through a table from name to Set method, which is built on first
// use and then shared by all instances. An unknown name is reported with a warning and skipped,
// while the remaining entries still apply.
void FakeStrategyWizardViewModel::setTexts(const QVariantMap& texts) {
    using Setter = void (FakeStrategyWizardViewModel::*)(const QString&);
    static const QHash<QString, Setter> setters{
        {QStringLiteral("Product"), &FakeStrategyWizardViewModel::SetProduct},
        {QStringLiteral("LegALotText"), &FakeStrategyWizardViewModel::SetLegALotText},
        {QStringLiteral("LegBLotText"), &FakeStrategyWizardViewModel::SetLegBLotText},
        {QStringLiteral("LegCLotText"), &FakeStrategyWizardViewModel::SetLegCLotText},
        {QStringLiteral("DirectionLabel"), &FakeStrategyWizardViewModel::SetDirectionLabel},
        {QStringLiteral("ExecutionModeText"), &FakeStrategyWizardViewModel::SetExecutionModeText},
        {QStringLiteral("ExecutionCadenceText"), &FakeStrategyWizardViewModel::SetExecutionCadenceText},
        {QStringLiteral("EntryBandText"), &FakeStrategyWizardViewModel::SetEntryBandText},
        {QStringLiteral("ExitPolicyLabel"), &FakeStrategyWizardViewModel::SetExitPolicyLabel},
        {QStringLiteral("EntryQualityGuardSummaryText"), &FakeStrategyWizardViewModel::SetEntryQualityGuardSummaryText},
        {QStringLiteral("AuditProductLine"), &FakeStrategyWizardViewModel::SetAuditProductLine},
        {QStringLiteral("AuditMarginLine"), &FakeStrategyWizardViewModel::SetAuditMarginLine},
        {QStringLiteral("PreviewSummary"), &FakeStrategyWizardViewModel::SetPreviewSummary},
        {QStringLiteral("PreviewRun"), &FakeStrategyWizardViewModel::SetPreviewRun},
    };
    // The map is sorted by key, so AuditMarginLine is applied before Product whatever order the
    // test wrote them in.
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
        const auto setter = setters.constFind(it.key());
        if (setter == setters.constEnd()) {
            qWarning("FakeStrategyWizardViewModel: no text %s", qPrintable(it.key()));
            continue;
        }
        (this->**setter)(it.value().toString());
    }
}

// Subtracts the offset and wraps the result into 0 to 23. With an offset of 8, hour 3 gives -5;
// the remainder keeps the minus sign in C++, so 24 is added to reach 19. With an offset of -5,
// hour 22 gives 27, which wraps to 3.
int FakeStrategyWizardViewModel::LocalToUtcHour(int hour) const {
    const int utc = (hour - m_utcOffsetHours) % 24;
    return utc < 0 ? utc + 24 : utc;
}

// Replaces the whole catalogue value with a map of just Id and Name, and the Id is "hedging"
// whatever the name. If the name already matches, the current catalogue stays as it is and no
// signal is sent.
void FakeStrategyWizardViewModel::setCatalogName(const QString& value) {
    if (catalogName() == value) {
        return;
    }
    m_Catalog = QVariantMap{{QStringLiteral("Id"), QStringLiteral("hedging")}, {QStringLiteral("Name"), value}};
    emit catalogNameChanged();
    emit CatalogChanged();
}

void FakeStrategyWizardViewModel::SetEligibleAccounts(const QList<QObject*>& accounts) {
    for (QObject* leg : {m_LegA, m_LegB, m_LegC}) {
        if (auto* row = qobject_cast<FakeWizardLegSlot*>(leg)) {
            row->SetEligibleAccounts(accounts);
        }
    }
}

// The defaults for platform and color apply only when the key is absent; a key that is present
// with an empty value passes on the empty string.
QObject* FakeStrategyWizardViewModel::makeAccount(const QVariantMap& values) {
    auto* account = new Norv::Vorerev::App::Services::StrategyAccount(this);
    account->SetAccountId(values.value(QStringLiteral("accountId")).toString());
    // Login is written only when the test names it, so an account can exist with no login set.
    // AccountOf() below keeps that case apart from a login that is present.
    if (values.contains(QStringLiteral("login"))) {
        account->SetLogin(values.value(QStringLiteral("login")).toString());
    }
    account->SetBrokerName(values.value(QStringLiteral("broker")).toString());
    account->SetServer(values.value(QStringLiteral("server")).toString());
    account->SetPlatform(values.value(QStringLiteral("platform"), QStringLiteral("mt4")).toString());
    account->SetColorHex(values.value(QStringLiteral("color"), QStringLiteral("#2563EB")).toString());
    return account;
}

// Collects the account ids taken by legs A and B and keeps leg C off them. If the list is
// unchanged the method stops early, unless always is true, in which case leg C is still checked
// for a conflict. For example, if C holds account 7 and A then picks 7, the list becomes just 7
// and C is cleared.
void FakeStrategyWizardViewModel::RefreshReservedIds(bool always) {
    auto* c = qobject_cast<FakeWizardLegSlot*>(m_LegC);
    if (!c) {
        return;
    }
    QStringList ids;
    for (QObject* leg : {m_LegA, m_LegB}) {
        const auto* row = qobject_cast<FakeWizardLegSlot*>(leg);
        const QString id = row ? row->AccountId() : QString();
        // An empty id means no account is chosen and reserves nothing, and the same id on both
        // legs is listed once. The order is A then B, so swapping their accounts counts as a
        // change of the list.
        if (!id.isEmpty() && !ids.contains(id)) {
            ids.append(id);
        }
    }
    if (ids != m_LegCDisabledAccountIds) {
        SetLegCDisabledAccountIds(ids);
        c->SetDisabledAccountIds(ids);
    } else if (!always) {
        return;
    }
    // While leg C is switched off it keeps its account even if that account is reserved. Clearing
    // C does not lead back into this method, since the constructor connects only A and B.
    if (m_UseLegC && c->Account() && ids.contains(c->AccountId())) {
        c->SetAccount(nullptr);
    }
}


// ---- The review, read as the card once read a wizard: by its members' names.

namespace {


// A value held in a QML var property can arrive wrapped in a QJSValue, which would defeat the type
// checks in the helpers below, so it is converted to an ordinary variant first.
QVariant Unwrapped(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QJSValue>()) {
        return value.value<QJSValue>().toVariant();
    }
    return value;
}

// The type flag is tested before the pointer is taken, so a variant holding text, a map or nothing
// gives null.
QObject* ObjectOf(const QVariant& value) {
    const QVariant v = Unwrapped(value);
    return v.metaType().flags() & QMetaType::PointerToQObject ? v.value<QObject*>() : nullptr;
}

// Accepts a null object, which lets callers chain lookups such as leg, then account, without
// testing each step.
QObject* ObjectProperty(const QObject* object, const char* name) {
    return object ? ObjectOf(object->property(name)) : nullptr;
}

// An invalid variant, a null one and one holding nullptr, which is what a JavaScript null converts
// to, all count as unset.
bool IsSet(const QVariant& value) {
    return value.isValid() && !value.isNull() && value.metaType() != QMetaType::fromType<std::nullptr_t>();
}

// A null object, an unknown property name and an unset value all end as an empty string, so
// callers cannot tell these cases apart.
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
    // The map case comes first because it is what setCatalogName() stores; the object and gadget
    // cases follow.
    if (v.metaType() == QMetaType::fromType<QVariantMap>()) {
        return v.toMap().value(QStringLiteral("Name")).toString();
    }
    if (const QObject* object = ObjectOf(v)) {
        return Text(object, "Name");
    }
    // A gadget is held by value and has a meta-object but no QObject base, so its property is read
    // straight from the variant's storage. Pointers to QObject also carry a meta-object and must
    // be kept out of this branch.
    if (const QMetaObject* meta = v.metaType().metaObject(); meta && !(v.metaType().flags() & QMetaType::PointerToQObject)) {
        const int index = meta->indexOfProperty("Name");
        if (index >= 0) {
            return meta->property(index).readOnGadget(v.constData()).toString();
        }
    }
    return {};
}

// No leg and a leg without an account both give an empty optional, which the review can tell from
// an account whose fields are blank.
std::optional<Norv::Vorerev::App::Controls::ReviewAccount> AccountOf(const QObject* leg) {
    const QObject* account = ObjectProperty(leg, "Account");
    if (!account) {
        return std::nullopt;
    }
    Norv::Vorerev::App::Controls::ReviewAccount a;
    a.AccountId = Text(account, "AccountId");
    // Login is assigned only when it is set; otherwise the field keeps its initial state instead
    // of becoming an empty string.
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

Norv::Vorerev::App::Controls::ReviewLeg LegOf(const QObject* leg) { return {AccountOf(leg), Text(leg, "Symbol")}; }

Norv::Vorerev::App::Controls::ReviewFailureForm FormOf(const QObject* form) { return {Text(form, "ActionKey"), Int(form, "MaxCount")}; }

// The triggers may be a plain string list or an object with a keys property, such as the KeyList
// made in the constructor. Anything else gives an empty list.
QStringList TriggerKeys(const QObject* wizard) {
    const QVariant value = Unwrapped(wizard->property("BackupTriggerEvents"));
    if (value.metaType() == QMetaType::fromType<QStringList>()) {
        return value.toStringList();
    }
    const QObject* list = ObjectOf(value);
    return list ? list->property("keys").toStringList() : QStringList();
}


} // namespace

// Copies the present state into a value and changes nothing in the wizard. Since most fields are
// looked up by name at run time, renaming a property compiles cleanly but leaves the field here at
// its empty, zero or false fallback.
Norv::Vorerev::App::Controls::ReviewInput FakeStrategyWizardViewModel::BuildReviewInput() const {
    QObject* wizard = const_cast<FakeStrategyWizardViewModel*>(this);
    const QObject* legA = ObjectProperty(wizard, "LegA");
    const QObject* legB = ObjectProperty(wizard, "LegB");
    const QObject* legC = ObjectProperty(wizard, "LegC");
    Norv::Vorerev::App::Controls::ReviewInput in;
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
    // Only the exact key "manual" turns this off; an empty or unknown key counts as automatic.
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
    // Computed by a direct call on every build, not read from a property like its neighbours.
    in.ReviewBlockingLines = BuildReviewBlockingIssues();
    in.AuditProductLine = Text(wizard, "AuditProductLine");
    in.AuditMarginLine = Text(wizard, "AuditMarginLine");
    // Both hours were read above as local time and are converted in place, so these lines must run
    // after those reads and only once. With an offset of 8, a window from 9 to 17 becomes 1 to 9.
    // An end of 24 with no offset becomes 0.
    in.AllowedHoursStart = LocalToUtcHour(in.AllowedHoursStart);
    in.AllowedHoursEnd = LocalToUtcHour(in.AllowedHoursEnd);
    in.DirectionText = Text(wizard, "DirectionLabel");
    in.ExecutionsText = Text(wizard, "ExecutionCadenceText");
    in.EntryBandText = Text(wizard, "EntryBandText");
    in.ExitPolicyText = Text(wizard, "ExitPolicyLabel");
    return in;
}


// The wizard itself comes first, followed by those of its legs, forms and trigger list that exist;
// null ones are left out. An object that BuildReviewInput() starts reading from should be added to
// the names here too.
QList<QObject*> FakeStrategyWizardViewModel::ReviewNotifiers() const {
    QList<QObject*> objects{const_cast<FakeStrategyWizardViewModel*>(this)};
    for (const char* name : {"LegA", "LegB", "LegC", "OpenFailureProtection", "EntryQualityFailureProtection",
                             "CloseFailureProtection", "BackupTriggerEvents"}) {
        if (QObject* object = ObjectProperty(this, name)) objects.append(object);
    }
    return objects;
}

} // namespace Norv::Testing::Ui
