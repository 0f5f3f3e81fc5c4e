/*
 * Holds one process-wide count of live subscriptions. The relaxed read gives a momentary figure
 * and orders no other memory access.
 */
#include "Norv/Vorerev/App/Services/Hubs/AppObservableHub.h"

namespace Norv::Vorerev::App::Services {

namespace Detail {
std::atomic<std::int64_t>& LiveSubscriptions() noexcept {
    static std::atomic<std::int64_t> count{0};
    return count;
}
} // namespace Detail

std::int64_t LiveSubscriptionCount() noexcept {
    return Detail::LiveSubscriptions().load(std::memory_order_relaxed);
}

} // namespace Norv::Vorerev::App::Services
