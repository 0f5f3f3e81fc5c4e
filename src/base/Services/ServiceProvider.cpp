/*
 * Resolves services by type from a fixed set of slots, one for each registered descriptor. A
 * transient service is built anew on each request, while others are built on first use under their
 * slot's mutex and then kept. Objects built that way are also listed in order of creation, and
 * disposal walks the list backwards so that a service goes before the ones it was built from. Once
 * disposal has begun, new requests throw.
 */
#include "Norv/Base/ServiceProvider.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ServiceCollection.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>

namespace Norv::Base {

namespace {

std::string Demangle(const char* mangled) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : mangled;
    // The demangled name is a malloc buffer that the caller owns; free accepts the null left by a
    // failure.
    std::free(demangled);
    return name;
}

} // namespace

std::string ServiceTypeName(const std::type_info& type) {
    return Demangle(type.name());
}

std::shared_ptr<ServiceProvider> ServiceCollection::BuildServiceProvider() const {
    return std::make_shared<ServiceProvider>(m_descriptors);
}

ServiceProvider::ServiceProvider(std::vector<ServiceDescriptor> descriptors) {
    m_slots.reserve(descriptors.size());
    for (auto& descriptor : descriptors) {
        auto slot = std::make_unique<Slot>();
        slot->Descriptor = std::move(descriptor);
        // Without a factory the registered object itself is the service. It never enters
        // m_created, so Dispose drops the reference but does not call the object's own Dispose.
        if (!slot->Descriptor.Factory) {
            slot->Instance = slot->Descriptor.Instance.Object;
            slot->Created = true;
        }
        // The map holds raw pointers to slots owned by m_slots; they stay valid because each slot
        // has its own heap allocation.
        m_byType[slot->Descriptor.ServiceType].push_back(slot.get());
        m_slots.push_back(std::move(slot));
    }
}

ServiceProvider::~ServiceProvider() {
    try {
        Dispose();
    } catch (...) {
    }
}

void ServiceProvider::ThrowIfDisposed() const {
    if (m_disposed.load(std::memory_order_acquire)) {
        throw ObjectDisposedException("ServiceProvider");
    }
}

std::shared_ptr<void> ServiceProvider::Resolve(const std::type_info& type, bool required) {
    ThrowIfDisposed();
    auto it = m_byType.find(std::type_index(type));
    if (it == m_byType.end() || it->second.empty()) {
        if (required) {
            throw InvalidOperationException("No service for type '" + ServiceTypeName(type) + "' has been registered.");
        }
        return nullptr;
    }
    // The last registration of a type wins; ResolveAll returns all of them in registration order.
    return Get(*it->second.back());
}

std::vector<std::shared_ptr<void>> ServiceProvider::ResolveAll(const std::type_info& type) {
    ThrowIfDisposed();
    std::vector<std::shared_ptr<void>> all;
    auto it = m_byType.find(std::type_index(type));
    if (it != m_byType.end()) {
        for (Slot* slot : it->second) {
            all.push_back(Get(*slot));
        }
    }
    return all;
}

std::shared_ptr<void> ServiceProvider::Get(Slot& slot) {
    if (slot.Descriptor.Lifetime == ServiceLifetime::Transient) {
        // Transient objects are not recorded, so the caller alone is responsible for disposing
        // them.
        return slot.Descriptor.Factory(*this).Object;
    }
    const auto self = std::this_thread::get_id();
    // Checked before locking, because a factory that asks for its own service again comes back on
    // the thread that already holds this mutex. Another thread's id never matches and simply waits
    // at the lock.
    if (slot.Creator.load(std::memory_order_acquire) == self) {
        throw InvalidOperationException("A circular dependency was detected for the service of type '" +
                                        Demangle(slot.Descriptor.ServiceType.name()) +
                                        "'.");
    }
    std::lock_guard lock(slot.Mutex);
    if (slot.Created) {
        return slot.Instance;
    }
    // Checked again, since disposal may have begun while this thread waited for the mutex.
    ThrowIfDisposed();
    slot.Creator.store(self, std::memory_order_release);
    CreatedService created;
    try {
        created = slot.Descriptor.Factory(*this);
    } catch (...) {
        // Created stays false after a failure, so the next request runs the factory again.
        slot.Creator.store(std::thread::id(), std::memory_order_release);
        throw;
    }
    slot.Creator.store(std::thread::id(), std::memory_order_release);
    slot.Instance = created.Object;
    slot.Created = true;
    if (created.Object) {
        std::lock_guard createdLock(m_createdMutex);
        // Two registrations may hand out the same object; it is listed once, at its first
        // creation, and so disposed once. If A's factory resolves B, B is recorded first, the list
        // is B, A, and disposal runs A, then B.
        const bool known = std::any_of(m_created.begin(), m_created.end(),
                                       [&](const CreatedService& c) { return c.Identity == created.Identity; });
        if (!known) {
            m_created.push_back(std::move(created));
        }
    }
    return slot.Instance;
}

std::size_t ServiceProvider::CreatedCount() const {
    std::lock_guard lock(m_createdMutex);
    return m_created.size();
}

void ServiceProvider::Dispose() {
    // The exchange lets one caller do the work; later or concurrent callers return at once without
    // waiting for it.
    if (m_disposed.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    std::vector<CreatedService> created;
    {
        std::lock_guard lock(m_createdMutex);
        // Taken out under the lock so that the services' own Dispose calls run without holding it.
        created = std::move(m_created);
        m_created.clear();
    }
    std::exception_ptr firstFailure;
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        if (it->Disposable != nullptr) {
            try {
                it->Disposable->Dispose();
            } catch (...) {
                // Just the first exception is kept and rethrown at the end, so one failing service
                // does not stop the others from being disposed.
                if (!firstFailure) {
                    firstFailure = std::current_exception();
                }
            }
        }
    }
    // The slots let go first so that the list below holds the last references and the
    // objects are destroyed in reverse order of creation too.
    for (auto& slot : m_slots) {
        std::lock_guard lock(slot->Mutex);
        slot->Instance.reset();
    }
    while (!created.empty()) {
        created.pop_back();
    }
    if (firstFailure) {
        std::rethrow_exception(firstFailure);
    }
}

} // namespace Norv::Base
