#pragma once

#include "Norv/Base/IDisposable.h"
#include "Norv/Base/ServiceDescriptor.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace Norv::Base {

// Resolves services from a copy of a ServiceCollection. Singletons are created lazily, once,
// also when several threads ask at the same time; a factory may resolve other services (a
// cycle on one thread throws InvalidOperationException). Dispose (also run by the destructor)
// disposes every singleton it created in reverse order of creation and then releases them in
// that order, so services made late go first. Resolving after Dispose throws
// ObjectDisposedException.
class ServiceProvider : public IDisposable {
public:
    explicit ServiceProvider(std::vector<ServiceDescriptor> descriptors);
    ~ServiceProvider() override;

    ServiceProvider(const ServiceProvider&) = delete;
    ServiceProvider& operator=(const ServiceProvider&) = delete;

    // The last registration of T, or null when there is none.
    template<class T>
    std::shared_ptr<T> GetService() {
        return std::static_pointer_cast<T>(Resolve(typeid(T), false));
    }

    // Like GetService, but InvalidOperationException when T is not registered.
    template<class T>
    std::shared_ptr<T> GetRequiredService() {
        return std::static_pointer_cast<T>(Resolve(typeid(T), true));
    }

    // Every registration of T, in registration order.
    template<class T>
    std::vector<std::shared_ptr<T>> GetServices() {
        std::vector<std::shared_ptr<T>> services;
        for (auto& object : ResolveAll(typeid(T))) {
            services.push_back(std::static_pointer_cast<T>(std::move(object)));
        }
        return services;
    }

    // If a Dispose throws, the others still run; the first failure is rethrown at the end.
    void Dispose() override;

    // Singletons created so far (owned ones, each object once).
    std::size_t CreatedCount() const;

private:
    struct Slot {
        ServiceDescriptor Descriptor;
        std::mutex Mutex;
        std::shared_ptr<void> Instance;
        bool Created = false;
        std::atomic<std::thread::id> Creator{};
    };

    std::shared_ptr<void> Resolve(const std::type_info& type, bool required);
    std::vector<std::shared_ptr<void>> ResolveAll(const std::type_info& type);
    std::shared_ptr<void> Get(Slot& slot);
    void ThrowIfDisposed() const;

    std::vector<std::unique_ptr<Slot>> m_slots;
    std::unordered_map<std::type_index, std::vector<Slot*>> m_byType;
    std::atomic<bool> m_disposed{false};
    mutable std::mutex m_createdMutex;
    std::vector<CreatedService> m_created;
};

// Readable name of a type for messages ("Norv::Vorerev::State::IStateDb").
std::string ServiceTypeName(const std::type_info& type);

} // namespace Norv::Base
