#include "StyleQuery.h"

#include "Norv/Vorerev/App/Styles/ThemeStyleSource.h"

#include <QFontDatabase>
#include <QHash>
#include <QSet>

namespace Norv::Vorerev::App {
namespace {

std::shared_ptr<StyleResolver>& InstalledResolver() {
    static std::shared_ptr<StyleResolver> resolver;
    return resolver;
}

StyleQuery::Alignment ToQml(StyleAlignment alignment) {
    switch (alignment) {
    case StyleAlignment::Stretch: return StyleQuery::Stretch;
    case StyleAlignment::Left: return StyleQuery::Left;
    case StyleAlignment::Center: return StyleQuery::Center;
    case StyleAlignment::Right: return StyleQuery::Right;
    case StyleAlignment::Top: return StyleQuery::Top;
    case StyleAlignment::Bottom: return StyleQuery::Bottom;
    }
    return StyleQuery::Stretch;
}

} // namespace

StyleQuery::StyleQuery(QObject* parent) : QObject(parent) {}

StyleQuery::~StyleQuery() = default;

StyleResolver& StyleQuery::Resolver() {
    auto& resolver = InstalledResolver();
    if (!resolver) {
        resolver = std::make_shared<StyleResolver>(std::make_shared<ThemeStyleSource>());
    }
    return *resolver;
}

void StyleQuery::InstallResolver(std::shared_ptr<StyleResolver> resolver) {
    InstalledResolver() = std::move(resolver);
}

StyleElementState StyleQuery::ElementState() const {
    return StyleElementState{m_element, m_classes, m_states};
}

void StyleQuery::SetElement(const QString& value) {
    if (m_element != value) {
        m_element = value;
        emit inputChanged();
        Update();
    }
}

void StyleQuery::SetClasses(const QStringList& value) {
    if (m_classes != value) {
        m_classes = value;
        emit inputChanged();
        Update();
    }
}

void StyleQuery::SetPart(const QString& value) {
    if (m_part != value) {
        m_part = value;
        emit inputChanged();
        Update();
    }
}

void StyleQuery::SetHost(StyleQuery* value) {
    if (m_host == value) {
        return;
    }
    disconnect(m_hostConnection);
    m_host = value;
    if (value) {
        // The host's states are part of this query's request.
        m_hostConnection = connect(value, &StyleQuery::resolvedChanged, this, &StyleQuery::Update);
    }
    emit inputChanged();
    Update();
}

void StyleQuery::SetDark(bool value) {
    if (m_dark != value) {
        m_dark = value;
        emit inputChanged();
        Update();
    }
}

void StyleQuery::SetState(PseudoClass state, bool on) {
    const auto next = static_cast<PseudoClasses>(on ? (m_states | Bits(state)) : (m_states & ~Bits(state)));
    if (next != m_states) {
        m_states = next;
        emit inputChanged();
        Update();
    }
}

void StyleQuery::componentComplete() {
    m_complete = true;
    Update();
}

void StyleQuery::Update() {
    if (!m_complete || m_element.isEmpty()) {
        return;
    }
    StyleRequest request{ElementState(), m_part, {}};
    for (auto host = m_host; host; host = host->m_host) {
        request.Ancestors.push_back(host->ElementState());
    }
    auto resolved = Resolver().Resolve(request, m_dark ? ThemeVariant::Dark : ThemeVariant::Light);
    // Answers are memoised, so the same pointer means nothing changed.
    if (resolved != m_resolved) {
        m_resolved = std::move(resolved);
        emit resolvedChanged();
    }
}

QVariant StyleQuery::Background() const {
    if (!m_resolved) {
        return {};
    }
    if (const auto color = m_resolved->Get<QColor>(StyleProperty::Background)) {
        return *color;
    }
    return {};
}

QVariant StyleQuery::BackgroundGradient() const {
    if (!m_resolved) {
        return {};
    }
    if (const auto gradient = m_resolved->Get<LinearGradient>(StyleProperty::Background)) {
        return QVariant::fromValue(*gradient);
    }
    return {};
}

QVariant StyleQuery::value(const QString& propertyName) const {
    StyleProperty property{};
    if (!TryParseStyleProperty(propertyName.toStdString(), property)) {
        return {};
    }
    return property == StyleProperty::Background ? (Background().isValid() ? Background() : BackgroundGradient())
                                                 : ToQml(property);
}

int StyleQuery::duration(const QString& propertyName) const {
    StyleProperty property{};
    return TryParseStyleProperty(propertyName.toStdString(), property) ? DurationOf(property) : 0;
}

QVariant StyleQuery::ToQml(StyleProperty property) const {
    if (!m_resolved) {
        return {};
    }
    const auto& value = m_resolved->Value(property);
    if (!value) {
        return {};
    }
    return std::visit([](const auto& v) -> QVariant {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, double> || std::is_same_v<T, bool> || std::is_same_v<T, QColor>) {
            return v;
        } else if constexpr (std::is_same_v<T, LinearGradient> || std::is_same_v<T, Thickness>
                             || std::is_same_v<T, CornerRadius> || std::is_same_v<T, BoxShadow>) {
            return QVariant::fromValue(v);
        } else if constexpr (std::is_same_v<T, StyleAlignment>) {
            return static_cast<int>(Norv::Vorerev::App::ToQml(v));
        } else if constexpr (std::is_same_v<T, StyleTextTrimming>) {
            return v == StyleTextTrimming::CharacterEllipsis;
        } else if constexpr (std::is_same_v<T, StyleTextWrapping>) {
            return v == StyleTextWrapping::Wrap;
        } else if constexpr (std::is_same_v<T, StyleCursor>) {
            return static_cast<int>(v == StyleCursor::Hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
        } else if constexpr (std::is_same_v<T, FontWeightValue>) {
            return v.Weight;
        } else if constexpr (std::is_same_v<T, FontFamilyList>) {
            return StyleQuery::FirstInstalledFamily(v.Families);
        } else {
            return {};
        }
    }, *value);
}

QString StyleQuery::FirstInstalledFamily(const QString& families) {
    static QHash<QString, QString> chosen;
    if (const auto found = chosen.constFind(families); found != chosen.cend()) {
        return found.value();
    }
    const auto installed = QFontDatabase::families();
    const QSet<QString> lookup(installed.cbegin(), installed.cend());
    const auto names = families.split(u',', Qt::SkipEmptyParts);
    QString family = names.isEmpty() ? QString() : names.front().trimmed();
    for (const auto& raw : names) {
        const auto name = raw.trimmed();
        if (name == QLatin1String("sans-serif")) {
            family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
            break;
        }
        if (name == QLatin1String("monospace")) {
            family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
            break;
        }
        if (lookup.contains(name)) {
            family = name;
            break;
        }
    }
    chosen.insert(families, family);
    return family;
}

} // namespace Norv::Vorerev::App
