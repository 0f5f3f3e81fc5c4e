/*
 * Imitates a shell's tab navigation: the tab commands run lambdas that move the selected tab
 * through one setter and count the strategy and history loads, while support feedback and logout
 * get an empty action.
 */
#include "Norv/Testing/ShellViewModelStandIn.h"

namespace Norv::Testing {

ShellViewModelStandIn::ShellViewModelStandIn(QObject* parent)
    : QObject(parent),
      m_selectHome(new RecordingCommand([this] { SetSelectedTab(0); }, this)),
      m_selectStrategy(new RecordingCommand(
          [this] {
              SetSelectedTab(1);
              // Strategy loads on its first selection only, whereas history below reloads on each
              // run, even when its tab is already selected.
              if (m_strategyLoads == 0) {
                  ++m_strategyLoads;
                  emit loadsChanged();
              }
          },
          this)),
      m_selectHistory(new RecordingCommand(
          [this] {
              SetSelectedTab(2);
              ++m_historyReloads;
              emit loadsChanged();
          },
          this)),
      m_selectMine(new RecordingCommand([this] { SetSelectedTab(3); }, this)),
      m_openSupportFeedback(new RecordingCommand({}, this)),
      m_logout(new RecordingCommand({}, this)) {}

void ShellViewModelStandIn::SetSettings(Norv::Vorerev::App::AppSettingsViewModel* settings) {
    if (m_settings != settings) {
        m_settings = settings;
        emit SettingsChanged();
    }
}

void ShellViewModelStandIn::SetSelectedTab(int tab) {
    if (m_selectedTab == tab) {
        return;
    }
    // Stored before the signals, so a directly connected slot reads the new tab. All four
    // visibility signals follow any change: going from 0 to 2 also notifies for tabs 1 and 3.
    m_selectedTab = tab;
    emit SelectedTabChanged();
    emit IsHomeVisibleChanged();
    emit IsStrategyVisibleChanged();
    emit IsHistoryVisibleChanged();
    emit IsMineVisibleChanged();
}

} // namespace Norv::Testing
