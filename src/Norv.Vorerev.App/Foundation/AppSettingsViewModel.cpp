/*
 * Keeps the app's chosen language and theme mode and tells bindings what to read again when either
 * changes. A language change stores the new value first and then announces the dependent texts,
 * which are looked up in the LanguageTable on every call rather than kept per language. A theme
 * change is passed to the ThemeManager, and the variant it resolves to comes back through
 * RefreshResolvedTheme. SetLanguage, SetThemeMode and RefreshResolvedTheme change state on the UI
 * thread only: called elsewhere, they post themselves there and return before anything has
 * changed.
 */
#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Vorerev/App/LanguageTable.h"
#include "Norv/Vorerev/App/RelayCommand.h"

#include <array>
#include <utility>

namespace Norv::Vorerev::App {

namespace {

constexpr QStringView AppNameToken = u"{appName}";
constexpr QStringView ProductTitle = u"NORV Vorerev";

constexpr QStringView LightLockupAsset = u":/Norv.Vorerev.App/Assets/Brand/norv-trading-lockup-light.png";
constexpr QStringView DarkLockupAsset = u":/Norv.Vorerev.App/Assets/Brand/norv-trading-lockup-dark.png";

using IdKey = std::pair<QStringView, QStringView>;

// The first equal id gives its key's text; any other id comes back unchanged.
template <std::size_t N>
QString TranslateId(const AppSettingsViewModel& settings, const std::array<IdKey, N>& table, const QString& id) {
    // Ids are compared exactly, case included. With Horizons, "swing" finds IxHorizonSwing and
    // gives that key's text in the current language.
    for (const auto& [listed, key] : table) {
        if (id == listed) {
            return settings.Translate(key.toString());
        }
    }
    return id;
}

// Each pair is an id and the LanguageTable key of its display text. A key that the table lacks
// would be shown as the key itself, because Translate returns it unchanged.
constexpr std::array<IdKey, 3> Horizons{{{u"intra-tick", u"IxHorizonIntraTick"},
                                         {u"session", u"IxHorizonSession"},
                                         {u"swing", u"IxHorizonSwing"}}};
constexpr std::array<IdKey, 3> RiskTiers{{{u"neutral", u"IxRiskNeutral"},
                                          {u"directional", u"IxRiskDirectional"},
                                          {u"inventory", u"IxRiskInventory"}}};
constexpr std::array<IdKey, 4> StrategyTypes{{{u"multi_account_hedge_arbitrage", u"CatHedgingName"},
                                              {u"cash-carry", u"CatCashCarryName"},
                                              {u"trend-follow", u"CatTrendName"},
                                              {u"grid", u"CatGridName"}}};

// Announced after the text properties; no property stands behind them.
constexpr std::array<const char*, 8> LanguageOnlyNames{
    "ToggleThemeLabel", "CurrentThemeModeLabel", "ToggleLanguageLabel", "SettingsLabel",
    "LanguageGlyph",    "CurrentLanguageLabel",  "SelectedLanguageIndex", "ResolvedThemeLabel"};

} // namespace

AppSettingsViewModel::AppSettingsViewModel(ThemeManager* themeManager, std::shared_ptr<IUiPost> uiPost,
                                           QObject* parent)
    : AppSettingsTextProperties(parent), m_uiPost(std::move(uiPost)), m_themeManager(themeManager) {
    // Both arguments may be null: without a poster one is made here, and without a theme manager
    // the theme calls below return early. This has to come before ApplyTheme, which asks the
    // poster for the current thread.
    if (!m_uiPost) {
        // The cast gives both branches of the conditional one common pointer type.
        m_uiPost = std::make_shared<QtUiPost>(themeManager ? static_cast<QObject*>(themeManager) : this);
    }
    // Language and ThemeMode start as Chinese and Light, without announcements.
    m_lightLockup = LoadBitmap(LightLockupAsset.toString());
    m_darkLockup = LoadBitmap(DarkLockupAsset.toString());

    // The commands are children of this object, so Qt deletes them with it and the captured this
    // stays valid for as long as they exist.
    m_useEnglishCommand = new RelayCommand([this] { SetLanguage(AppLanguage::English); }, {}, this);
    m_useChineseCommand = new RelayCommand([this] { SetLanguage(AppLanguage::SimplifiedChinese); }, {}, this);
    m_useSystemThemeCommand = new RelayCommand([this] { SetThemeMode(AppThemeMode::System); }, {}, this);
    m_useLightThemeCommand = new RelayCommand([this] { SetThemeMode(AppThemeMode::Light); }, {}, this);
    m_useDarkThemeCommand = new RelayCommand([this] { SetThemeMode(AppThemeMode::Dark); }, {}, this);
    m_toggleThemeCommand = new RelayCommand([this] { ToggleResolvedTheme(); }, {}, this);
    m_toggleLanguageCommand = new RelayCommand([this] { ToggleLanguage(); }, {}, this);

    // The resolved variant can also change without SetThemeMode being called, so the manager's
    // signal is followed too. With this as context object, the connection ends when the view model
    // is destroyed.
    if (m_themeManager) {
        connect(m_themeManager, &ThemeManager::ActualThemeVariantChanged, this, [this] { RefreshResolvedTheme(); });
    }
    // Hands the starting mode to the manager, since SetThemeMode does nothing when asked for the
    // mode already held.
    ApplyTheme();
}

AppSettingsViewModel::~AppSettingsViewModel() = default;

void AppSettingsViewModel::SetLanguage(AppLanguage language) {
    if (!m_uiPost->IsUiThread()) {
        // The QPointer turns null if the view model is destroyed before the posted call runs, and
        // the call is then dropped.
        m_uiPost->Post([self = QPointer<AppSettingsViewModel>(this), language] {
            if (self) {
                self->SetLanguage(language);
            }
        });
        return;
    }
    // Choosing the language already in use stops here, so no text is announced needlessly.
    if (!SetProperty(m_language, language, "Language")) {
        return;
    }
    // Everything from here on runs after m_language has changed, so a binding that reads again at
    // once gets the new language. LanguageChanged goes out last, when the property announcements
    // have been made.
    OnPropertyChanged(QStringLiteral("Item[]"));
    RaiseTextPropertiesChanged();
    OnPropertyChanged(QStringLiteral("SelectedLanguageIndex"));
    OnPropertyChanged(QStringLiteral("LanguageCode"));
    emit LanguageChanged();
}

void AppSettingsViewModel::SetThemeMode(AppThemeMode mode) {
    if (!m_uiPost->IsUiThread()) {
        m_uiPost->Post([self = QPointer<AppSettingsViewModel>(this), mode] {
            if (self) {
                self->SetThemeMode(mode);
            }
        });
        return;
    }
    if (!SetProperty(m_themeMode, mode, "ThemeMode")) {
        return;
    }
    // Runs before the announcements below, so the manager already has the new variant when
    // listeners react to them.
    ApplyTheme();
    OnPropertyChanged(QStringLiteral("CurrentThemeModeLabel"));
    OnPropertyChanged(QStringLiteral("SelectedThemeIndex"));
    OnPropertyChanged(QStringLiteral("IsSystemThemeSelected"));
    OnPropertyChanged(QStringLiteral("IsLightThemeSelected"));
    OnPropertyChanged(QStringLiteral("IsDarkThemeSelected"));
}

// Gives the text for a key in the current language, with the app name filled in. An unknown key
// comes back as it is, which makes a missing entry visible on screen instead of leaving a blank.
QString AppSettingsViewModel::Translate(const QString& key) const {
    const LanguageTable& table = LanguageTable::Instance();
    const int row = table.IndexOf(key);
    if (row < 0) {
        return key;
    }
    return ResolveAppNameToken(table.Text(row, InChinese()));
}

// The ordinal is a row index of the language table, as the generated property getters pass it. It
// is not checked here, so the getters and the table must come from the same entries.
QString AppSettingsViewModel::TextAt(int ordinal) const {
    return ResolveAppNameToken(LanguageTable::Instance().Text(ordinal, InChinese()));
}

QString AppSettingsViewModel::TranslateHorizon(const QString& id) const { return TranslateId(*this, Horizons, id); }

QString AppSettingsViewModel::TranslateRiskTier(const QString& id) const { return TranslateId(*this, RiskTiers, id); }

QString AppSettingsViewModel::TranslateStrategyTypeName(const QString& id) const {
    return TranslateId(*this, StrategyTypes, id);
}

QString AppSettingsViewModel::FormatSupportFeedbackSendCooldown(int seconds) const {
    // The byte array must stay alive through the FormatIn call, because the string_view only
    // points into it. The pattern follows the chosen language, while the number is formatted with
    // the invariant culture.
    const QByteArray format = Translate(QStringLiteral("SupportFeedbackSendCooldownFmt")).toUtf8();
    return QString::fromStdString(Norv::Base::FormatIn(Norv::Base::Culture::Invariant(),
                                                       std::string_view(format.constData(), format.size()), seconds));
}

QString AppSettingsViewModel::LanguageCode() const {
    return InChinese() ? QStringLiteral("zh") : QStringLiteral("en");
}

const Norv::Base::Culture& AppSettingsViewModel::Culture() const {
    return InChinese() ? Norv::Base::Culture::ZhCn() : Norv::Base::Culture::EnUs();
}

CommandBase* AppSettingsViewModel::UseEnglishCommand() const { return m_useEnglishCommand; }
CommandBase* AppSettingsViewModel::UseChineseCommand() const { return m_useChineseCommand; }
CommandBase* AppSettingsViewModel::UseSystemThemeCommand() const { return m_useSystemThemeCommand; }
CommandBase* AppSettingsViewModel::UseLightThemeCommand() const { return m_useLightThemeCommand; }
CommandBase* AppSettingsViewModel::UseDarkThemeCommand() const { return m_useDarkThemeCommand; }
CommandBase* AppSettingsViewModel::ToggleThemeCommand() const { return m_toggleThemeCommand; }
CommandBase* AppSettingsViewModel::ToggleLanguageCommand() const { return m_toggleLanguageCommand; }

void AppSettingsViewModel::ApplyTheme() {
    if (!m_themeManager) {
        return;
    }
    // Default stands for the System mode: the manager is given no fixed light or dark choice.
    ThemeVariant variant = ThemeVariant::Default;
    switch (ThemeMode()) {
    case AppThemeMode::Light:
        variant = ThemeVariant::Light;
        break;
    case AppThemeMode::Dark:
        variant = ThemeVariant::Dark;
        break;
    default:
        break;
    }
    // SetThemeMode arrives here on the UI thread, but the constructor may run on another one, and
    // then the setting is posted.
    if (m_uiPost->IsUiThread()) {
        m_themeManager->SetRequestedThemeVariant(variant);
    } else {
        // The variant is captured by value, so the posted call applies the mode as it was at this
        // moment. The manager is tested again when the call runs.
        m_uiPost->Post([themeManager = m_themeManager, variant] {
            if (themeManager) {
                themeManager->SetRequestedThemeVariant(variant);
            }
        });
    }
    // Posts itself when off the UI thread, so it runs after the posted theme setting.
    RefreshResolvedTheme();
}

// Reached both from the manager's signal and from ApplyTheme, so one theme change may bring two
// calls. The comparison with m_resolvedDark lets only the first of them announce.
void AppSettingsViewModel::RefreshResolvedTheme() {
    if (!m_themeManager) {
        return;
    }
    if (!m_uiPost->IsUiThread()) {
        m_uiPost->Post([self = QPointer<AppSettingsViewModel>(this)] {
            if (self) {
                self->RefreshResolvedTheme();
            }
        });
        return;
    }
    const bool dark = m_themeManager->ActualThemeVariant() == ThemeVariant::Dark;
    if (dark == m_resolvedDark) {
        return;
    }
    m_resolvedDark = dark;
    OnPropertyChanged(QStringLiteral("ThemeGlyph"));
    OnPropertyChanged(QStringLiteral("ResolvedThemeLabel"));
    OnPropertyChanged(QStringLiteral("LockupLogo"));
}

void AppSettingsViewModel::ToggleResolvedTheme() {
    // Starts from the theme on screen, not from the chosen mode: in System mode with a dark result
    // it picks Light. Toggling therefore leaves System mode.
    SetThemeMode(m_resolvedDark ? AppThemeMode::Light : AppThemeMode::Dark);
}

void AppSettingsViewModel::ToggleLanguage() {
    SetLanguage(InChinese() ? AppLanguage::English : AppLanguage::SimplifiedChinese);
}

void AppSettingsViewModel::RaiseTextPropertiesChanged() {
    const LanguageTable& table = LanguageTable::Instance();
    // PropertyName gives the announced name, which can differ from the row's key when the entry
    // names its own property.
    for (const int row : table.TextPropertyRows()) {
        OnPropertyChanged(table.PropertyName(row));
    }
    OnPropertyChanged(QStringLiteral("Culture"));
    for (const char* name : LanguageOnlyNames) {
        OnPropertyChanged(QString::fromLatin1(name));
    }
}

QImage AppSettingsViewModel::LoadBitmap(const QString& assetPath) {
    // A missing or undecodable asset leaves the bitmap null, silently.
    QImage image;
    image.load(assetPath);
    return image;
}

QString AppSettingsViewModel::ResolveAppNameToken(const QString& text) {
    // Most texts hold no token and are returned without building a new string. Otherwise each
    // occurrence is replaced.
    if (!text.contains(AppNameToken)) {
        return text;
    }
    QString resolved = text;
    resolved.replace(AppNameToken.toString(), ProductTitle.toString());
    return resolved;
}

} // namespace Norv::Vorerev::App
