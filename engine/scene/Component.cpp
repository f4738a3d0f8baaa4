#include "engine/scene/Component.h"

#include "engine/core/DebugText.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"

ComponentRegistry gComponentRegistry;

cJSON* Component::Save()
{
    cJSON* object = cJSON_CreateObject();
    Json_AddStringIfChanged(object, "Type", GetTypeName(), "Component");
    Json_AddBoolIfChanged(object, "Enabled", IsEnabled(), true);
    return object;
}

void Component::Load(const cJSON* json)
{
    SetEnabled(Json_GetBool(json, "Enabled", true));
}

void Component::SetEnabled(bool enabled)
{
    if (enabled == IsEnabled())
        return;
    if (enabled)
        flags |= FLAG_ENABLED;
    else
        flags &= ~FLAG_ENABLED;
    OnEnabledChanged();
}

void DeleteComponent(Component** component)
{
    if (component && *component)
    {
        delete *component;
        *component = nullptr;
    }
}

int ComponentRegistry::Register(const char* name, Factory factory)
{
    if (!name || !factory || mTypes.Find(name))
    {
        gLog.Report(Zek::CLog::Report_Warning, "Failed to register component '%s', since already registered",
                    name ? name : "");
        return -1;
    }
    mTypes.Insert(name, factory);
    mNames.Add(Zek::CStr(name));
    return mNames.Count() - 1;
}

Component* ComponentRegistry::Create(const char* name) const
{
    const auto* entry = mTypes.Find(name);
    return entry ? entry->value() : nullptr;
}

void ComponentRegistry::Clear()
{
    mTypes.Clear();
    mNames.Clear();
}

int RegisterComponentType(const char* name, ComponentRegistry::Factory factory)
{
    return gComponentRegistry.Register(name, factory);
}

void ListComponentTypes()
{
    for (int i = 0; i < gComponentRegistry.Count(); ++i)
        AddDebugText("%d: %s", i, gComponentRegistry.GetName(i));
}
