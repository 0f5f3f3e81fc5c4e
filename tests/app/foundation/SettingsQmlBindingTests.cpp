/*
 * Binds a small QML object to AppSettingsViewModel and checks that its properties follow language
 * and theme commands. The view model is exposed as the context property settings, so a command
 * reaches the QML side through a notify signal that makes the binding read again. No event loop
 * runs in between, because these bindings are updated within the signal itself.
 */
#include "Norv/Testing/FakeSystemColorScheme.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

namespace Norv::Vorerev::App {
namespace {

TEST(SettingsQmlBindingTests, BoundPropertiesReReadOnLanguageAndThemeSwitches) {
    ThemeManager theme(std::make_shared<Norv::Testing::FakeSystemColorScheme>());
    AppSettingsViewModel settings(&theme);
    QQmlEngine engine;
    QStringList warnings;
    // A failing binding is reported by the engine as a warning and fails no call, so the messages
    // are collected here and checked at the end.
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& errors) {
        for (const auto& error : errors) {
            warnings.append(error.toString());
        }
    });
    engine.rootContext()->setContextProperty("settings", &settings);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        QtObject {
            property string label: settings.LanguageLabel
            property bool dark: settings.IsDarkThemeSelected
            property string title: settings.WindowTitle
            property string code: settings.LanguageCode
        })",
                      QUrl());
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();

    EXPECT_EQ(view->property("label").toString(), "语言");
    EXPECT_EQ(view->property("code").toString(), "zh");
    EXPECT_FALSE(view->property("dark").toBool());
    EXPECT_EQ(view->property("title").toString(), "NORV Vorerev");

    settings.UseEnglishCommand()->Execute();
    EXPECT_EQ(view->property("label").toString(), "Language");
    EXPECT_EQ(view->property("code").toString(), "en");

    settings.UseDarkThemeCommand()->Execute();
    EXPECT_TRUE(view->property("dark").toBool());
    // False because the mode is System; the property tells the choice and not the colours shown.
    settings.UseSystemThemeCommand()->Execute();
    EXPECT_FALSE(view->property("dark").toBool());

    settings.UseChineseCommand()->Execute();
    EXPECT_EQ(view->property("label").toString(), "语言");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace
} // namespace Norv::Vorerev::App
