#pragma once

// The process-wide table of remote-key interpreters, by the receiver's USB
// vendor and product id.

#include "frameworks/qt/device/usb_device/RemoteInterpret.h"

#include <QDebug>
#include <QMap>
#include <QPair>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

// Makes a new interpreter on every call; the caller owns it.
using RemoteInterpretFactory = std::function<std::unique_ptr<RemoteInterpret>()>;

class RemoteInterpretRegistry
{
public:
    static RemoteInterpretRegistry &instance()
    {
        static RemoteInterpretRegistry registry;
        return registry;
    }

    // Replaces a factory registered before for the same pair.
    void registerInterpret(unsigned short vendorId, unsigned short productId, RemoteInterpretFactory factory)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        factories_.insert(qMakePair(vendorId, productId), std::move(factory));
    }

    // A new interpreter for the pair; empty when the pair has none. HID
    // reader threads call this for every report, also while start-up still
    // registers and while the process exits.
    std::unique_ptr<RemoteInterpret> createInterpret(unsigned short vendorId, unsigned short productId)
    {
        if (destroyed_.load()) {
            qDebug() << "Create after des";
            return {};
        }
        RemoteInterpretFactory factory;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto found = factories_.constFind(qMakePair(vendorId, productId));
            if (found == factories_.constEnd())
                return {};
            factory = *found;
        }
        return factory();
    }

    RemoteInterpretRegistry(const RemoteInterpretRegistry &) = delete;
    RemoteInterpretRegistry &operator=(const RemoteInterpretRegistry &) = delete;

private:
    RemoteInterpretRegistry() = default;
    ~RemoteInterpretRegistry()
    {
        destroyed_.store(true);
        std::lock_guard<std::mutex> lock(mutex_);
        factories_.clear();
    }

    // Outside the object and without a destructor of its own, so that it can
    // still be read once the registry is gone during static destruction.
    static inline std::atomic<bool> destroyed_{false};
    static_assert(std::is_trivially_destructible_v<std::atomic<bool>>);

    std::mutex mutex_;
    QMap<QPair<unsigned short, unsigned short>, RemoteInterpretFactory> factories_;
};
