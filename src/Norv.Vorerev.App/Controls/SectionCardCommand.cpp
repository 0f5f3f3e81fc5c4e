/*
 * Wraps a relay command that only emits toggleRequested, leaving the toggling itself to whoever is
 * connected.
 */
#include "Norv/Vorerev/App/Controls/SectionCardCommand.h"

namespace Norv::Vorerev::App::Controls {

SectionCardCommand::SectionCardCommand(QObject* parent)
    : QObject(parent), m_command(new RelayCommand(std::function<void()>([this] { emit toggleRequested(); }), {}, this)) {}

} // namespace Norv::Vorerev::App::Controls
