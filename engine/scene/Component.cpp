/*
 * Implements the component base and the table that makes components by type name. Registration
 * fills a map, searched by name, and a list that keeps registration order; the two change
 * together. Create runs a registered factory, and the base constructor then reads a per-thread
 * flag raised by CourseMakingScope. The mark it leaves on the object decides whether
 * TakeFromCourse later charges the course budget or simply agrees.
 */
#include "engine/scene/Component.h"

#include "engine/core/DebugText.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"

ComponentRegistry gComponentRegistry;

namespace
{
// Per thread, so a scope open on one thread leaves components constructed on another unmarked.
thread_local bool sMakingCourse = false;
}  // namespace

CourseMakingScope::CourseMakingScope() : mWas(sMakingCourse)
{
    sMakingCourse = true;
}

CourseMakingScope::~CourseMakingScope()
{
    // Restoring the saved value rather than false keeps an outer scope in force when a nested one
    // ends.
    sMakingCourse = mWas;
}

bool CourseMakingScope::IsOn()
{
    return sMakingCourse;
}

Component::Component()
{
    if (sMakingCourse)
        flags |= FLAG_OF_COURSE;
}

bool Component::TakeFromCourse(int64_t bytes, const char* name, const char* what)
{
    if (!(flags & FLAG_OF_COURSE) || bytes <= 0)
        return true;
    Zek::CoursePiece piece;
    piece.ofCourse = true;
    piece.entry = name ? name : "";
    return courseCharge.Take(piece, bytes, what);
}

void Component::GiveBackToCourse(int64_t bytes)
{
    // Clamped at zero: with 100 bytes charged, giving back 30 keeps 70, and giving back 130 keeps
    // 0.
    const int64_t kept = courseCharge.Bytes() - bytes;
    courseCharge.Keep(kept > 0 ? kept : 0);
}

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
    // Runs after the flag has changed, so an override sees the new state from IsEnabled, and
    // setting the same state twice does not call it again.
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

int ComponentRegistry::Register(const char* name, Factory factory, HeldBytes heldBytes, Trim trim)
{
    // A null name, factory or bound is refused like a taken name, before either container is
    // touched. Trim may be null; TrimPools skips such types.
    if (!name || !factory || !heldBytes || mTypes.Find(name))
    {
        gLog.Report(Zek::CLog::Report_Warning, "Failed to register component '%s', since already registered",
                    name ? name : "");
        return -1;
    }
    mTypes.Insert(name, Type{factory, heldBytes, trim});
    mNames.Add(Zek::CStr(name));
    return mNames.Count() - 1;
}

Component* ComponentRegistry::Create(const char* name) const
{
    const auto* entry = mTypes.Find(name);
    return entry ? entry->value.factory() : nullptr;
}

int64_t ComponentRegistry::HeldBytesOf(const char* name, const cJSON* json, int64_t childrenBytes) const
{
    const auto* entry = mTypes.Find(name);
    return entry ? entry->value.heldBytes(json, childrenBytes) : -1;
}

void ComponentRegistry::TrimPools() const
{
    for (const auto& entry : mTypes)
        if (entry.value.trim)
            entry.value.trim();
}

void ComponentRegistry::Clear()
{
    mTypes.Clear();
    mNames.Clear();
}

int RegisterComponentType(const char* name, ComponentRegistry::Factory factory, ComponentRegistry::HeldBytes heldBytes,
                          ComponentRegistry::Trim trim)
{
    return gComponentRegistry.Register(name, factory, heldBytes, trim);
}

void ListComponentTypes()
{
    for (int i = 0; i < gComponentRegistry.Count(); ++i)
        AddDebugText("%d: %s", i, gComponentRegistry.GetName(i));
}
