/*
 * Forwards scan control and callbacks from a light handle to the shared back-end object behind it.
 * Members that need the back-end reach it through one accessor, which throws on an empty handle.
 * Scan calls also ask the platform whether a Bluetooth radio is on. Callbacks are kept in the
 * back-end, so copies of a handle share them.
 */
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Adapter.h"

#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Exceptions.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/AdapterBase.h"
#include "hv/interface/if_sarvo/simpleble_halvek/src/backends/common/Utils.h"

namespace SimpleBLE
{

bool Adapter::bluetooth_enabled()
{
    initialize_winrt();
    Platform::Runtime* runtime = Platform::CurrentRuntime();
    // No platform runtime counts as no radio, so scan calls then return quietly.
    if (runtime == nullptr)
    {
        return false;
    }
    const std::vector<Platform::Radio> radios = await_result(runtime->GetRadiosAsync());
    for (const Platform::Radio& radio : radios)
    {
        // One radio is enough; it is not matched to a particular adapter.
        if (radio.kind == Platform::RadioKind::Bluetooth && radio.state == Platform::RadioState::On)
        {
            return true;
        }
    }
    return false;
}

std::vector<Adapter> Adapter::get_adapters()
{
    std::vector<Adapter> adapters;
    for (std::shared_ptr<AdapterBase>& base : AdapterBase::get_adapters())
    {
        // Storing the builder as a plain Adapter loses nothing, as it adds no fields.
        adapters.push_back(AdapterBuilder(std::move(base)));
    }
    return adapters;
}

AdapterBase* Adapter::internal()
{
    if (!internal_)
    {
        throw Exception::NotInitialized();
    }
    return internal_.get();
}

bool Adapter::initialized() const
{
    return internal_ != nullptr;
}

std::string Adapter::identifier()
{
    return internal()->identifier();
}

BluetoothAddress Adapter::address()
{
    return internal()->address();
}

void Adapter::scan_start()
{
    // Fetched before the radio check, so an empty handle throws even with Bluetooth off.
    AdapterBase* base = internal();
    if (!bluetooth_enabled())
    {
        return;
    }
    base->scan_start();
}

void Adapter::scan_stop()
{
    AdapterBase* base = internal();
    if (!bluetooth_enabled())
    {
        return;
    }
    base->scan_stop();
}

void Adapter::set_callback_on_scan_start(std::function<void()> on_scan_start)
{
    if (on_scan_start)
    {
        internal()->callback_on_scan_start().load(std::move(on_scan_start));
    }
    else
    {
        // Loading an empty function would keep the old one, so clearing needs unload. A callback
        // must not change its own slot, whose mutex is held while it runs.
        internal()->callback_on_scan_start().unload();
    }
}

void Adapter::set_callback_on_scan_stop(std::function<void()> on_scan_stop)
{
    if (on_scan_stop)
    {
        internal()->callback_on_scan_stop().load(std::move(on_scan_stop));
    }
    else
    {
        internal()->callback_on_scan_stop().unload();
    }
}

void Adapter::set_callback_on_scan_found(std::function<void(Peripheral)> on_scan_found)
{
    if (on_scan_found)
    {
        internal()->callback_on_scan_found().load(std::move(on_scan_found));
    }
    else
    {
        internal()->callback_on_scan_found().unload();
    }
}

// A null back-end makes an empty handle.
AdapterBuilder::AdapterBuilder(std::shared_ptr<AdapterBase> internal)
{
    internal_ = std::move(internal);
}

}  // namespace SimpleBLE
