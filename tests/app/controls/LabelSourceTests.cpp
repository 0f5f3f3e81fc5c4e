/*
 * Checks where a label source takes its settings from: the view model's `Settings` property if
 * that holds a settings object, otherwise the shared fallback. Two small view models declare the
 * property for Qt's meta-object system, one with a change signal and one with another type. The
 * cases replace view models and settings and count settingsChanged. Because these Q_OBJECT classes
 * are defined in a source file, their moc output is included at the end.
 */
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Controls/ControlFallbackSettings.h"
#include "Norv/Vorerev/App/Controls/LabelSource.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace Norv::Vorerev::App::Controls {
namespace {

// A screen view model as the labelled controls expect it: a `Settings` that can change.
class ScreenViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings NOTIFY SettingsChanged)
public:
    explicit ScreenViewModel(AppSettingsViewModel* settings) : m_settings(settings) {}
    AppSettingsViewModel* Settings() const { return m_settings; }
    // Notifies without comparing, so setting the same pointer again also emits.
    void SetSettings(AppSettingsViewModel* settings) {
        m_settings = settings;
        emit SettingsChanged();
    }
signals:
    void SettingsChanged();

private:
    // Not owned; the settings must live as long as they are read through here.
    AppSettingsViewModel* m_settings;
};

// Another view model whose `Settings` is no settings object.
class OtherViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* Settings READ Settings CONSTANT)
public:
    // Returns itself to give a non-null object of the wrong type, so the type must decide and not
    // a null check.
    QObject* Settings() const { return const_cast<OtherViewModel*>(this); }
};

class LabelSourceTests : public ::testing::Test {
protected:
    AppSettingsViewModel* Fallback() const { return ControlFallbackSettings::Instance(); }
    AppSettingsViewModel m_appSettings;
};

TEST_F(LabelSourceTests, WithoutAViewModelTheFallbackAnswers) {
    LabelSource source;
    EXPECT_EQ(source.Settings(), Fallback());
    EXPECT_TRUE(source.UsesFallback());
}

TEST_F(LabelSourceTests, TheViewModelsSettingsWinAndAreFollowed) {
    LabelSource source;
    // Attached before the view model is set, so the first switch away from the fallback is
    // counted.
    QSignalSpy changed(&source, &LabelSource::settingsChanged);
    ScreenViewModel viewModel(&m_appSettings);

    source.SetViewModel(&viewModel);
    EXPECT_EQ(source.Settings(), &m_appSettings);
    EXPECT_FALSE(source.UsesFallback());
    EXPECT_EQ(changed.count(), 1);

    AppSettingsViewModel other;
    viewModel.SetSettings(&other);
    EXPECT_EQ(source.Settings(), &other);
    EXPECT_EQ(changed.count(), 2);

    viewModel.SetSettings(nullptr);
    EXPECT_EQ(source.Settings(), Fallback());
    EXPECT_EQ(changed.count(), 3);

    // Back to none: nothing follows the old view model any more.
    viewModel.SetSettings(&m_appSettings);
    // The application's settings were put back first, so dropping the view model really moves the
    // source to the fallback.
    source.SetViewModel(nullptr);
    EXPECT_EQ(source.Settings(), Fallback());
    const int count = changed.count();
    viewModel.SetSettings(&other);
    EXPECT_EQ(source.Settings(), Fallback());
    EXPECT_EQ(changed.count(), count);
}

TEST_F(LabelSourceTests, AViewModelOfAnotherKindGivesTheFallback) {
    LabelSource source;
    OtherViewModel other;
    source.SetViewModel(&other);
    EXPECT_EQ(source.Settings(), Fallback());

    // Has no `Settings` property at all, unlike the one above.
    QObject plain;
    source.SetViewModel(&plain);
    EXPECT_EQ(source.Settings(), Fallback());
}

TEST_F(LabelSourceTests, ADestroyedViewModelGivesTheFallback) {
    LabelSource source;
    auto viewModel = std::make_unique<ScreenViewModel>(&m_appSettings);
    source.SetViewModel(viewModel.get());
    ASSERT_EQ(source.Settings(), &m_appSettings);
    // SetViewModel is not called again, so the source itself has to notice the destruction.
    viewModel.reset();
    EXPECT_EQ(source.ViewModel(), nullptr);
    EXPECT_EQ(source.Settings(), Fallback());
}

} // namespace
} // namespace Norv::Vorerev::App::Controls

#include "LabelSourceTests.moc"
