#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace Norv::Base {
class ManualTimeProvider;
}
namespace Norv::Testing {
class ManualUiQueue;
}
namespace Norv::Vorerev::App::ViewModels::Strategies {
class ManualEntryPanel;
class PositionRow;
class TwoStepConfirm;
} // namespace Norv::Vorerev::App::ViewModels::Strategies

namespace Norv::Testing::Ui {

// The instance detail screen's view model as the action block, the quote panel and the
// positions table read it, over the real rows and commands (quote and position rows, the
// manual entry plans with their shared gate, the arm-and-confirm of both closes). The session
// behind it records what is sent; with `holdAnswers` each answer waits for answer(). Time is
// a manual clock moved by advance(), which also runs the UI queue.
class FakeInstanceDetailViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings WRITE SetSettings NOTIFY SettingsChanged)
    Q_PROPERTY(bool IsWaiting READ IsWaiting NOTIFY Changed)
    Q_PROPERTY(bool IsHedging READ IsHedging NOTIFY Changed)
    Q_PROPERTY(bool HoldsOpenLegs READ HoldsOpenLegs NOTIFY Changed)
    Q_PROPERTY(bool AutoExecute READ AutoExecute NOTIFY Changed)
    Q_PROPERTY(bool ManualExecute READ ManualExecute NOTIFY Changed)
    Q_PROPERTY(bool IsAutomaticClose READ IsAutomaticClose NOTIFY Changed)
    Q_PROPERTY(bool IsManualClose READ IsManualClose NOTIFY Changed)
    Q_PROPERTY(QString ModePill READ ModePill NOTIFY Changed)
    Q_PROPERTY(QString ExitTargetPill READ ExitTargetPill NOTIFY Changed)
    Q_PROPERTY(QString AutoBannerText READ AutoBannerText NOTIFY Changed)
    Q_PROPERTY(QString ManualWaitingText READ ManualWaitingText NOTIFY Changed)
    Q_PROPERTY(QString ForceCloseButtonText READ ForceCloseButtonText NOTIFY Changed)
    Q_PROPERTY(QString ForceCloseButtonHint READ ForceCloseButtonHint NOTIFY Changed)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ForceCloseCommand READ ForceCloseCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* Quotes READ Quotes CONSTANT)
    Q_PROPERTY(bool HasManualEntry READ HasManualEntry NOTIFY Changed)
    Q_PROPERTY(QObject* ManualEntry READ ManualEntry NOTIFY Changed)
    Q_PROPERTY(Norv::Vorerev::App::RowListModel* Positions READ Positions CONSTANT)
    Q_PROPERTY(QString PositionsNetText READ PositionsNetText NOTIFY Changed)
    Q_PROPERTY(bool PositionsNetIsPositive READ PositionsNetIsPositive NOTIFY Changed)
    Q_PROPERTY(Norv::Vorerev::App::FigureTone PositionsNetTone READ PositionsNetTone NOTIFY Changed)
    Q_PROPERTY(bool PositionsNetIsStale READ PositionsNetIsStale NOTIFY Changed)
    Q_PROPERTY(QString PositionsNetAgeText READ PositionsNetAgeText NOTIFY Changed)
    Q_PROPERTY(bool PositionsReadFailed READ PositionsReadFailed WRITE SetPositionsReadFailed NOTIFY Changed)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* RetryLedgerReadCommand READ RetryLedgerReadCommand CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* ClosePositionCommand READ ClosePositionCommand CONSTANT)
    // The test's side.
    Q_PROPERTY(QString status READ Status WRITE SetStatus NOTIFY Changed)
    Q_PROPERTY(bool hosted READ Hosted WRITE SetHosted NOTIFY Changed)
    Q_PROPERTY(bool autoExecute READ AutoExecute WRITE SetAutoExecute NOTIFY Changed)
    Q_PROPERTY(bool autoClose READ IsAutomaticClose WRITE SetAutoClose NOTIFY Changed)
    Q_PROPERTY(bool holdAnswers MEMBER m_holdAnswers NOTIFY Changed)
    Q_PROPERTY(QVariantList opens READ Opens NOTIFY sent)
    Q_PROPERTY(QVariantList closes READ Closes NOTIFY sent)
    Q_PROPERTY(int forceCloses READ ForceCloses NOTIFY sent)
    Q_PROPERTY(int retries READ Retries NOTIFY sent)
public:
    explicit FakeInstanceDetailViewModel(QObject* parent = nullptr);
    ~FakeInstanceDetailViewModel() override;

    Norv::Vorerev::App::AppSettingsViewModel* Settings() const { return m_settings; }
    void SetSettings(Norv::Vorerev::App::AppSettingsViewModel* value);
    // A pause reads as waiting, as the engine's status mapping has it.
    bool IsWaiting() const { return m_status == QLatin1String("WaitingEntry") || m_status == QLatin1String("Paused"); }
    bool IsHedging() const { return m_status == QLatin1String("Hedging"); }
    bool HoldsOpenLegs() const;
    bool AutoExecute() const { return m_autoExecute; }
    bool ManualExecute() const { return !m_autoExecute; }
    bool IsAutomaticClose() const { return m_autoClose; }
    bool IsManualClose() const { return !m_autoClose; }
    QString ModePill() const;
    QString ExitTargetPill() const;
    QString AutoBannerText() const;
    QString ManualWaitingText() const;
    QString ForceCloseButtonText() const;
    QString ForceCloseButtonHint() const;
    Norv::Vorerev::App::CommandBase* ForceCloseCommand() const;
    Norv::Vorerev::App::RowListModel* Quotes() const { return m_quotes; }
    bool HasManualEntry() const { return m_manualEntry != nullptr; }
    QObject* ManualEntry() const;
    Norv::Vorerev::App::RowListModel* Positions() const { return m_positions; }
    QString PositionsNetText() const;
    bool PositionsNetIsPositive() const;
    Norv::Vorerev::App::FigureTone PositionsNetTone() const;
    // Stale with any stale leg; its age the first stale leg's.
    bool PositionsNetIsStale() const { return !PositionsNetAgeText().isEmpty(); }
    QString PositionsNetAgeText() const;
    // A read of the legs that failed: the table says so; Retry only counts here.
    bool PositionsReadFailed() const { return m_positionsReadFailed; }
    void SetPositionsReadFailed(bool value);
    Norv::Vorerev::App::CommandBase* RetryLedgerReadCommand() const { return m_retry; }
    int Retries() const { return m_retries; }
    Norv::Vorerev::App::CommandBase* ClosePositionCommand() const;

    QString Status() const { return m_status; }
    void SetStatus(const QString& value);
    bool Hosted() const { return m_hosted; }
    void SetHosted(bool value);
    void SetAutoExecute(bool value);
    void SetAutoClose(bool value);
    QVariantList Opens() const { return m_opens; }
    QVariantList Closes() const { return m_closes; }
    int ForceCloses() const { return m_forceCloses; }

    // One quote row per account (legs A, B, then C); two accounts give the manual entry block.
    Q_INVOKABLE void setAccounts(int count);
    // A tick of one leg (0 is A) at the clock's now, prices as decimal texts; the basis
    // follows legs A and B.
    Q_INVOKABLE void tick(int leg, const QString& bid, const QString& ask);
    // A leg order: ticket, role (0-3), side, status, filled (bool), pnl, entry, current, lot,
    // slip, server, broker; absent values take a filled "Opened" buy on leg A. At `index`,
    // or appended when it is -1.
    Q_INVOKABLE QObject* addPosition(const QVariantMap& values, int index = -1);
    Q_INVOKABLE void removePosition(QObject* row);
    // Releases every held answer with this outcome.
    Q_INVOKABLE void answer(bool accepted);
    Q_INVOKABLE void advance(int milliseconds);

signals:
    void SettingsChanged();
    void Changed();
    void sent();
    void answered(bool accepted);

private:
    const Norv::Vorerev::App::AppSettingsViewModel& Texts() const;
    QString Key(const char* key) const;
    QCoro::Task<bool> OpenAsync(int direction);
    QCoro::Task<void> CloseAsync(QPointer<QObject> row);
    QCoro::Task<void> ForceCloseAsync();
    void OnAvailabilityChanged();

    QPointer<Norv::Vorerev::App::AppSettingsViewModel> m_settings;
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_clock;
    std::shared_ptr<Norv::Testing::ManualUiQueue> m_ui;
    Norv::Vorerev::App::RowListModel* m_quotes = nullptr;
    Norv::Vorerev::App::RowListModel* m_positions = nullptr;
    Norv::Vorerev::App::ViewModels::Strategies::ManualEntryPanel* m_manualEntry = nullptr;
    Norv::Vorerev::App::ViewModels::Strategies::TwoStepConfirm* m_forceClose = nullptr;
    Norv::Vorerev::App::ViewModels::Strategies::TwoStepConfirm* m_closePosition = nullptr;
    QString m_status = QStringLiteral("WaitingEntry");
    bool m_hosted = true;
    bool m_autoExecute = true;
    bool m_autoClose = true;
    bool m_forceCloseArmed = false;
    bool m_holdAnswers = false;
    QVariantList m_opens;
    QVariantList m_closes;
    int m_forceCloses = 0;
    Norv::Vorerev::App::CommandBase* m_retry = nullptr;
    bool m_positionsReadFailed = false;
    int m_retries = 0;
};

} // namespace Norv::Testing::Ui
