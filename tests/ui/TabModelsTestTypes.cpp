// What the Home and History view tests and gallery pages reach as TabModels (import
// Norv.Testing.Tabs): the real tab view models, made over fixed sample data.
#include "FoundationQmlHost.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/AppSettingsScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogViewModel.h"
#include "Norv/Vorerev/App/ViewModels/History/StubExecutionLogReader.h"
#include "Norv/Sqlite/SqliteException.h"

#include <atomic>
#include "Norv/Vorerev/App/ViewModels/Home/AccountFormDialogViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Home/VorerevTerminalViewModel.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4SymbolDirectory.h"
#include "../app/services/FakeAccountsSession.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ManualTimeProvider.h"
#endif

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <memory>

namespace Norv::Testing {

class TabModels final : public QObject {
    Q_OBJECT
public:
    explicit TabModels(QQmlEngine* engine) : m_engine(engine) {}

    // The Home tab's design-time model (its own settings object), owned by `owner`.
    Q_INVOKABLE QObject* home(QObject* owner) const {
        return Norv::Vorerev::App::ViewModels::Home::VorerevTerminalViewModel::CreateDesignTime(owner);
    }

    // The Home tab's model over a session without accounts and the engine's settings object;
    // each opening of its dialog makes a real bind form (its broker list is empty).
    Q_INVOKABLE QObject* homeWithBindForm(QObject* owner) const {
        using namespace Norv::Vorerev::App;
        using ViewModels::Home::AccountFormDialogViewModel;
        auto session = std::make_shared<Norv::SessionTesting::FakeAccountsSession>();
        auto brokers = std::make_shared<Norv::Vorerev::Platforms::Mt4::Mt4SymbolDirectory>();
        auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 5, 8, 6, 0, 0));
        AppSettingsViewModel* settings = FoundationQmlHost::InstalledSettings(m_engine);
        auto factory = [settings, session, brokers, clock] {
            return new AccountFormDialogViewModel(settings, session, brokers, clock);
        };
        return new ViewModels::Home::VorerevTerminalViewModel(session, settings, factory, clock, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr, owner);
    }

    // The History tab's model over the sample reader at a fixed moment and the engine's settings
    // object, so the tests' language switches reach it; `empty` applies an empty log instead.
    Q_INVOKABLE QObject* history(QObject* owner, bool empty) const {
        using namespace Norv::Vorerev::App;
        using ViewModels::ExecutionLogViewModel;
        auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 5, 8, 6, 0, 0));
        auto reader = std::make_shared<ViewModels::StubExecutionLogReader>(clock);
        auto* model = new ExecutionLogViewModel(reader, clock, Norv::Base::NullLogger(), Settings(), owner);
        if (empty) {
            model->ApplySnapshot(Services::ExecutionLogSnapshot{});
        } else {
            Services::ExecutionLogQuery query;
            query.Since = model->ComputeSince();
            query.MaxSets = ExecutionLogViewModel::MaxSets;
            model->ApplySnapshot(reader->Load(query));
        }
        return model;
    }

    // The History tab's model over a ledger whose first `failures` reads fail as a damaged
    // one does, then the sample log; the first read starts at once.
    Q_INVOKABLE QObject* historyFailing(QObject* owner, int failures) const {
        using namespace Norv::Vorerev::App;
        using ViewModels::ExecutionLogViewModel;
        auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 5, 8, 6, 0, 0));
        auto reader = std::make_shared<FailingReader>(clock, failures);
        auto* model = new ExecutionLogViewModel(reader, clock, Norv::Base::NullLogger(), Settings(), owner);
        model->RefreshCommand()->Execute(QVariant());
        return model;
    }

    // The History tab's own design-time model over the engine's settings object.
    Q_INVOKABLE QObject* historyDesignTime(QObject* owner) const {
        return Norv::Vorerev::App::ViewModels::ExecutionLogViewModel::CreateDesignTime(Settings(), owner);
    }

    // Deletes a model at once from C++, as its owner's last shared pointer does: unlike a
    // destroy() from QML, nothing marks it or its children as gone beforehand.
    Q_INVOKABLE void deleteNow(QObject* model) const { delete model; }

private:
    class FailingReader final : public Norv::Vorerev::App::Services::IExecutionLogReader {
    public:
        FailingReader(std::shared_ptr<Norv::Base::ManualTimeProvider> clock, int failures)
            : m_sample(std::move(clock)), m_failures(failures) {}
        Norv::Vorerev::App::Services::ExecutionLogSnapshot Load(const Norv::Vorerev::App::Services::ExecutionLogQuery& query,
                                                                std::stop_token token) override {
            if (m_failures.fetch_sub(1) > 0) throw Norv::Sqlite::SqliteException(11, "database disk image is malformed");
            return m_sample.Load(query, std::move(token));
        }

    private:
        Norv::Vorerev::App::ViewModels::StubExecutionLogReader m_sample;
        std::atomic<int> m_failures;
    };

    std::shared_ptr<Norv::Vorerev::App::ViewModels::IScreenSettings> Settings() const {
        using namespace Norv::Vorerev::App;
        // The engine's host owns the settings object.
        std::shared_ptr<AppSettingsViewModel> settings(FoundationQmlHost::InstalledSettings(m_engine),
                                                       [](AppSettingsViewModel*) {});
        return std::make_shared<ViewModels::AppSettingsScreenSettings>(std::move(settings));
    }

    QPointer<QQmlEngine> m_engine;
};

} // namespace Norv::Testing

namespace {

void RegisterTabModelsTestTypes() {
    qmlRegisterSingletonType<Norv::Testing::TabModels>(
        "Norv.Testing.Tabs", 1, 0, "TabModels",
        [](QQmlEngine* engine, QJSEngine*) -> QObject* { return new Norv::Testing::TabModels(engine); });
}
Q_CONSTRUCTOR_FUNCTION(RegisterTabModelsTestTypes)

} // namespace

#include "TabModelsTestTypes.moc"
