#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>

namespace Norv::Base {

class IDisposable;
class ServiceProvider;

enum class ServiceLifetime { Singleton, Transient };

// An object made by a registration, type-erased: Object points at the service type's
// subobject; Identity is the address of the whole object (the same object registered under
// two types is owned once); Disposable is set when the object is an IDisposable.
struct CreatedService {
    std::shared_ptr<void> Object;
    const void* Identity = nullptr;
    IDisposable* Disposable = nullptr;
};

// One registration of a ServiceCollection.
struct ServiceDescriptor {
    std::type_index ServiceType = std::type_index(typeid(void));
    ServiceLifetime Lifetime = ServiceLifetime::Singleton;
    std::function<CreatedService(ServiceProvider&)> Factory;  // empty for a given instance
    CreatedService Instance;                                  // given instance (never disposed by the container)
};

} // namespace Norv::Base
