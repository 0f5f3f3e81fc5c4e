/*
 * Publishes toast messages through a hub; the pointer form throws on null and otherwise hands the
 * message on to the reference form.
 */
#include "Norv/Vorerev/App/Services/ToastService.h"

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::App::Services {

ToastService::ToastService(QObject* parent) : QObject(parent) {}

void ToastService::Show(const ToastMessage& message) {
    m_hub.Publish(message);
}

void ToastService::Show(const ToastMessage* message) {
    if (message == nullptr) {
        throw Norv::Base::ArgumentNullException("message");
    }
    Show(*message);
}

} // namespace Norv::Vorerev::App::Services
