/*
 * Forwards calls to a shared backend object and handles a missing one in two ways. The identifier
 * and the disconnect callback go through internal(), which throws, while connecting, writing and
 * subscribing just return false.
 */
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Peripheral.h"

#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Exceptions.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/PeripheralBase.h"

namespace SimpleBLE
{

PeripheralBase* Peripheral::internal()
{
    if (!internal_)
    {
        throw Exception::NotInitialized();
    }
    return internal_.get();
}

bool Peripheral::initialized() const
{
    return internal_ != nullptr;
}

std::string Peripheral::identifier()
{
    return internal()->identifier();
}

void Peripheral::set_callback_on_disconnected(std::function<void()> on_disconnected)
{
    // An empty function means "no callback": it is unloaded, because calling an empty
    // std::function would throw std::bad_function_call.
    if (on_disconnected)
    {
        internal()->callback_on_disconnected().load(std::move(on_disconnected));
    }
    else
    {
        internal()->callback_on_disconnected().unload();
    }
}

bool Peripheral::connect()
{
    return internal_ && internal_->connect();
}

bool Peripheral::is_connected()
{
    return internal_ && internal_->is_connected();
}

bool Peripheral::write_request(const BluetoothUUID& service, const BluetoothUUID& characteristic, const ByteArray& data)
{
    // is_connected() is also false for a null internal_, so the dereference below needs no check
    // of its own. notify() relies on the same test.
    if (!is_connected())
    {
        return false;
    }
    return internal_->write_request(service, characteristic, data);
}

bool Peripheral::notify(const BluetoothUUID& service, const BluetoothUUID& characteristic,
                        std::function<void(ByteArray payload)> callback)
{
    if (!is_connected())
    {
        return false;
    }
    return internal_->notify(service, characteristic, std::move(callback));
}

PeripheralBuilder::PeripheralBuilder(std::shared_ptr<PeripheralBase> internal)
{
    internal_ = std::move(internal);
}

}  // namespace SimpleBLE
