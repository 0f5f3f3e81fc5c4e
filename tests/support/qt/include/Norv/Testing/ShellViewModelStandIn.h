/*
 * Keeps one selected tab number and derives the four visibility flags from it, so the flags cannot
 * disagree with each other. The commands are RecordingCommand objects handed out by pointer, which
 * lets a test both trigger them and read their run counts. The settings object is only watched,
 * not owned. The two load counters share one notify signal, and so do the three address texts.
 */
#pragma once

#include "Norv/Testing/RecordingCommand.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace Norv::Testing {

// The shell view model as the header sees it: the settings object, the selected tab with its
// four flags, the tab, help and sign-out commands (recording, each able to refuse) and the
// user's address texts. The strategy tab counts its first load only; the history tab counts a
// reload on every run.
class ShellViewModelStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings WRITE SetSettings NOTIFY SettingsChanged)
    Q_PROPERTY(int SelectedTab READ SelectedTab WRITE SetSelectedTab NOTIFY SelectedTabChanged)
    Q_PROPERTY(bool IsHomeVisible READ IsHomeVisible NOTIFY IsHomeVisibleChanged)
    Q_PROPERTY(bool IsStrategyVisible READ IsStrategyVisible NOTIFY IsStrategyVisibleChanged)
    Q_PROPERTY(bool IsHistoryVisible READ IsHistoryVisible NOTIFY IsHistoryVisibleChanged)
    Q_PROPERTY(bool IsMineVisible READ IsMineVisible NOTIFY IsMineVisibleChanged)
    Q_PROPERTY(Norv::Testing::RecordingCommand* SelectHomeCommand READ SelectHomeCommand CONSTANT)
    Q_PROPERTY(Norv::Testing::RecordingCommand* SelectStrategyCommand READ SelectStrategyCommand CONSTANT)
    Q_PROPERTY(Norv::Testing::RecordingCommand* SelectHistoryCommand READ SelectHistoryCommand CONSTANT)
    Q_PROPERTY(Norv::Testing::RecordingCommand* SelectMineCommand READ SelectMineCommand CONSTANT)
    Q_PROPERTY(Norv::Testing::RecordingCommand* OpenSupportFeedbackCommand READ OpenSupportFeedbackCommand CONSTANT)
    Q_PROPERTY(Norv::Testing::RecordingCommand* LogoutCommand READ LogoutCommand CONSTANT)
    Q_PROPERTY(QString WalletShortAddress MEMBER m_shortAddress NOTIFY WalletTextsChanged)
    Q_PROPERTY(QString WalletLongAddress MEMBER m_longAddress NOTIFY WalletTextsChanged)
    Q_PROPERTY(QString WalletNanoIdLine MEMBER m_nanoIdLine NOTIFY WalletTextsChanged)
    Q_PROPERTY(int strategyInitialLoads READ StrategyInitialLoads NOTIFY loadsChanged)
    Q_PROPERTY(int historyReloads READ HistoryReloads NOTIFY loadsChanged)
public:
    explicit ShellViewModelStandIn(QObject* parent = nullptr);

    // Gives null once the settings object has been destroyed, because the QPointer clears itself;
    // a caller has to allow for that.
    Norv::Vorerev::App::AppSettingsViewModel* Settings() const { return m_settings; }
    void SetSettings(Norv::Vorerev::App::AppSettingsViewModel* settings);
    int SelectedTab() const { return m_selectedTab; }
    void SetSelectedTab(int tab);
    // The tabs are numbered 0 to 3 in the order home, strategy, history, mine. With the number at
    // 2 only IsHistoryVisible is true; a number outside the range would make all four false.
    bool IsHomeVisible() const { return m_selectedTab == 0; }
    bool IsStrategyVisible() const { return m_selectedTab == 1; }
    bool IsHistoryVisible() const { return m_selectedTab == 2; }
    bool IsMineVisible() const { return m_selectedTab == 3; }
    // The command properties are declared CONSTANT, so a QML binding does not watch for a new
    // pointer: each command has to stay the same object once the constructor is done.
    RecordingCommand* SelectHomeCommand() const { return m_selectHome; }
    RecordingCommand* SelectStrategyCommand() const { return m_selectStrategy; }
    RecordingCommand* SelectHistoryCommand() const { return m_selectHistory; }
    RecordingCommand* SelectMineCommand() const { return m_selectMine; }
    RecordingCommand* OpenSupportFeedbackCommand() const { return m_openSupportFeedback; }
    RecordingCommand* LogoutCommand() const { return m_logout; }
    int StrategyInitialLoads() const { return m_strategyLoads; }
    int HistoryReloads() const { return m_historyReloads; }

signals:
    void SettingsChanged();
    void SelectedTabChanged();
    void IsHomeVisibleChanged();
    void IsStrategyVisibleChanged();
    void IsHistoryVisibleChanged();
    void IsMineVisibleChanged();
    void WalletTextsChanged();
    // Serves both counters, so a binding on either one reads again when the other changes.
    void loadsChanged();

private:
    QPointer<Norv::Vorerev::App::AppSettingsViewModel> m_settings;
    int m_selectedTab = 0;
    int m_strategyLoads = 0;
    int m_historyReloads = 0;
    // These six pointers have no initializer here, unlike the numbers above; the constructor must
    // set each before a getter is used.
    RecordingCommand* m_selectHome;
    RecordingCommand* m_selectStrategy;
    RecordingCommand* m_selectHistory;
    RecordingCommand* m_selectMine;
    RecordingCommand* m_openSupportFeedback;
    RecordingCommand* m_logout;
    // The three texts are MEMBER properties: a test writes them through the property system, and
    // the generated setter emits WalletTextsChanged when the value differs.
    QString m_shortAddress = QStringLiteral("0x9A3f...41bC");
    QString m_longAddress = QStringLiteral("0x9A3fE0c2...41bC");
    QString m_nanoIdLine = QStringLiteral("id · u_4c1e9b7d2a");
};

} // namespace Norv::Testing
