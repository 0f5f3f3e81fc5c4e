#pragma once

#include "Norv/Base/ServiceProvider.h"

#include <memory>

class QQmlApplicationEngine;
class QWindow;

namespace Norv::Vorerev::App::Shell {

// What the program's host and the developer windows' host share when they show one window
// over a container. UI thread only.

// The first window among the engine's root objects; none without an engine or a loaded window.
QWindow* FirstWindow(const QQmlApplicationEngine* engine);

// Disposes the container, if any. A failure goes to the crash log: the shut-down goes on.
void DisposeContainer(const std::shared_ptr<Norv::Base::ServiceProvider>& services);

} // namespace Norv::Vorerev::App::Shell
