#include "StyleTestTheme.h"

#include "Norv/Vorerev/App/Styles/StyleResolver.h"
#include "StyleQuery.h"
#include "Norv/Vorerev/App/Styles/StyleSheets.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Norv_Vorerev_FoundationPlugin)

using namespace Norv::Vorerev::App;

class ThemeStandIn : public QQmlPropertyMap {
    Q_OBJECT
public:
    ThemeStandIn() {
        for (const auto& sheet : StyleSheets::All()) {
            for (const auto& row : sheet.Rows) {
                for (const auto& setter : row.Setters) {
                    if (const auto* key = std::get_if<ThemeKeyRef>(&setter.Value)) {
                        m_keys.insert(key->Key);
                    }
                }
            }
        }
        for (const char* key : {"NorvTextBrush", "NorvControlBgBrush", "NorvBorderBrush", "NorvMutedBrush",
                 "NorvAccentBrush", "NorvPrimaryFgBrush", "NorvControlHoverBrush", "NorvPopoverBgBrush"}) {
            m_keys.insert(QString::fromLatin1(key));
        }
        Apply(false);
    }
    Q_INVOKABLE void setDark(bool dark) { Apply(dark); }

private:
    void Apply(bool dark) {
        for (const auto& key : m_keys) {
            const auto value = Norv::Testing::StyleTestTheme::Expected(key, dark ? StyleThemeVariant::Dark : StyleThemeVariant::Light);
            if (const auto* color = std::get_if<QColor>(&value)) {
                insert(key, *color);
            } else if (const auto* number = std::get_if<double>(&value)) {
                insert(key, *number);
            }
        }
        insert(QStringLiteral("IsDark"), dark);
    }
    QSet<QString> m_keys;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        StyleQuery::InstallResolver(
            std::make_shared<StyleResolver>(std::make_shared<Norv::Testing::StyleTestTheme>()));
        engine->addImportPath(QStringLiteral("qrc:/"));
        auto* theme = new ThemeStandIn();
        theme->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("Theme"), theme);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(norv_styles_ui, Setup)

#include "StylesUiMain.moc"
