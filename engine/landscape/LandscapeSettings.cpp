/*
 * Reads and writes a course's landscape settings as XML, mostly through one set of routines for
 * both directions: an archive call names the attribute, the variable and the value for a missing
 * attribute, and the archive knows which way it goes. Load walks the sections in a fixed order,
 * undergrowth, surfaces with their physics, then times of day, because surfaces are checked
 * against the undergrowth brushes. Reading the surfaces also builds the shared detail texture
 * table, whose mean colours are worked out afterwards. The first time of day becomes the active
 * one and goes to the sky host. Undergrowth lands in the global gUndergrowthLists and the shadow
 * distance in a console variable, not in the settings object.
 */
#include "engine/landscape/LandscapeSettings.h"

#include "engine/landscape/Undergrowth.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/core/XmlArchive.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ResourceLoader.h"

#include <cmath>

// Distance of the shadow cascades (the scene's); every time of day in the settings file carries one, and the
// last read wins.
extern CConsoleVar sm_ShadowDistance;

CLandscapeSettings gLandscapeSettings;
UndergrowthLists gUndergrowthLists;

namespace
{
// A list's length as read: its "Count", but never more than the elements it has, so that a damaged count
// cannot make the reader allocate without bound.
int ReadCount(const Zek::CXmlArchive& list)
{
    // The smaller of the two wins: a "Count" of 5000 over 3 elements gives 3, and a "Count" of 2
    // over 3 elements gives 2, leaving the third unread.
    const int elements = list.GetNode()->CountElements();
    const int count = list.GetCount();
    return count < elements ? count : elements;
}

// Float modes of the XML archive.
constexpr int kDecimal = 0;
constexpr int kExact = 1;
constexpr int kShort = 3;

// Stands in while no sky is installed. HasSky answers false, which ends ApplyTimeOfDay early,
// while CLandscapeSettings::Clear calls SetSkyboxMesh without asking first, so the empty bodies
// are needed.
class SilentSkyHost : public ILandscapeSkyHost
{
public:
    bool HasSky() override { return false; }
    void SetSunFromTime(float, float) override {}
    void SetSkyboxMesh(const char*) override {}
};

SilentSkyHost gSilentSkyHost;

const Zek::Color kWhite(255, 255, 255, 255);
const Zek::Color kRed(255, 0, 0, 255);

void SerializeWaves(Zek::CXmlArchive a, WaveSet& w, const WaveSet& def)
{
    a.Int("angle", w.angle, def.angle);
    a.Int("angleOffs", w.angleOffs, def.angleOffs);
    a.Float("speed", w.speed, def.speed, kExact);
    a.Float("speedScale", w.speedScale, def.speedScale, kExact);
    a.Float("scale", w.scale, def.scale, kExact);
    a.Float("strength", w.strength, def.strength, kExact);
}

// Runs twice for each time of day, for "Water2" and "Water2_Mesh", which share this layout.
void SerializeWater(Zek::CXmlArchive a, WaterSettings& w)
{
    // A freshly constructed record supplies the fallbacks, so changing a default in WaterSettings
    // also changes what a file without that attribute reads as.
    const WaterSettings def;
    a.Float("refl_distort", w.reflDistort, def.reflDistort, kExact);
    a.Float("refr_distort", w.refrDistort, def.refrDistort, kExact);
    a.Float("specexp", w.specExp, def.specExp, kExact);
    a.Float("foam_tile", w.foamTile, def.foamTile, kExact);
    a.Float("foam_depth", w.foamDepth, def.foamDepth, kExact);
    SerializeWaves(a.Child("Bump0"), w.bump0, def.bump0);
    SerializeWaves(a.Child("Bump1"), w.bump1, def.bump1);
    a.Vec3("startcolor", w.startColor, def.startColor, kExact);
    a.Vec3("watercolor", w.waterColor, def.waterColor, kExact);
    a.Vec3("refractioncolor", w.refractionColor, def.refractionColor, kExact);
    a.Vec2("colordepths", w.colorDepths, def.colorDepths, kExact);
    Zek::CXmlArchive textures = a.Child("Textures");
    // The two textures are told apart by position alone: the first element is the normal map, the
    // second the albedo. A missing element is read from the shared empty node, so both Read calls
    // run whatever the file holds.
    if (a.IsReading())
    {
        Zek::CXmlNode* node = textures.GetNode();
        Zek::CXmlNode* first = node->GetElement(0);
        Zek::CXmlNode* second = first ? node->GetElement(1) : nullptr;
        w.texture0.Read(first ? first : &Zek::gXmlEmptyNode, TEXKIND_NORMALMAP);
        w.texture1.Read(second ? second : &Zek::gXmlEmptyNode, TEXKIND_ALBEDO);
    }
    else
    {
        // This order has to match the reading branch, since both elements carry the same name
        // "Tex".
        w.texture0.Write(textures.GetNode()->AddElement("Tex"), 0);
        w.texture1.Write(textures.GetNode()->AddElement("Tex"), 1);
    }
}

void SerializeTimeOfDay(Zek::CXmlArchive a, TimeOfDay& t)
{
    Zek::CXmlArchive date = a.Child("Date");
    date.Float("Hour", t.hour, 12.0f, kDecimal);
    date.Float("Minute", t.minute, 0.0f, kDecimal);
    date.Float("SunHeight", t.sunHeight, 0.0f, kDecimal);

    Zek::CXmlArchive sun = a.Child("Sun");
    sun.Color("DirectCol", t.light.directCol, kWhite);
    sun.Float("DiffuseModifier", t.light.diffuseModifier, 1.0f, kDecimal);
    sun.Color("SkyCol", t.light.skyCol, kWhite);
    sun.Float("AmbientModifier", t.light.ambientModifier, 1.0f, kDecimal);
    sun.Color("SunCol", t.light.sunCol, kWhite);
    // The shadow distance is one value for the whole scene, not part of the record. Reading an
    // entry without the attribute still sets it, to 110, and writing puts the same current value
    // into each entry.
    if (sun.IsReading())
        sm_ShadowDistance.SetFloat(sun.GetNode()->GetAttributeFloat("ShadowmapDistance", 110.0f));
    else
        sun.GetNode()->AddAttributeFloat("ShadowmapDistance", sm_ShadowDistance.GetFloat(), kExact);

    Zek::CXmlArchive fog = a.Child("Fog");
    fog.Float("FogDensity", t.fog.fogDensity, 0.001f, kExact);
    fog.Int("FogStart", t.fog.fogStart, 500);
    fog.Int("FogEnd", t.fog.fogEnd, 1400);
    fog.Float("FogOnSkyBox", t.fog.fogOnSkyBox, 0.0f, kDecimal);
    fog.Color("FogCol", t.fog.fogCol, kRed);

    Zek::CXmlArchive sky = a.Child("Sky");
    sky.String("Skybox", t.skybox.first, "");
    sky.String("Skybox_Clear", t.skybox.second, "");

    SerializeWater(a.Child("Water2"), t.water);
    SerializeWater(a.Child("Water2_Mesh"), t.waterMesh);
}
}  // namespace

// Callers here use the pointer without a null check; that holds because it starts at the silent
// host and LandscapeSkyHost_Set swaps null for that host.
ILandscapeSkyHost* gLandscapeSkyHost = &gSilentSkyHost;

void LandscapeSkyHost_Set(ILandscapeSkyHost* host)
{
    gLandscapeSkyHost = host ? host : &gSilentSkyHost;
}

// The kinds match those SerializeWater passes when it reads the two textures: normal map first,
// albedo second.
WaterSettings::WaterSettings()
{
    texture0.name = "$default";
    texture0.kind = TEXKIND_NORMALMAP;
    texture1.name = "$default";
    texture1.kind = TEXKIND_ALBEDO;
}

// Has to be called by itself: CLandscapeSettings::Clear does not touch these lists.
void UndergrowthLists::Clear()
{
    textures.Clear();
    grassTypes.Clear();
    brushes.Clear();
    legacyBrushes.Clear();
}

// Leaves the object usable before any Load: the surface kind table is built, GetSurface has its
// fallback record, and one default time of day is present and active, so GetDate has something to
// answer.
CLandscapeSettings::CLandscapeSettings()
{
    Surface_BuildKindTable(surfaceTypes);
    defaultSurface.name = "Unmapped";
    defaultSurface.brush = -1;
    defaultSurface.golfPhysics = gDefaultSurfacePhysics;
    defaultSurface.globalSurfaceIdx = GLOBALSURFACE_CUSTOM;
    timesOfDay.Add(TimeOfDay());
    activeTimeOfDay = timesOfDay[0];
}

CLandscapeSettings::~CLandscapeSettings() = default;

// Returns the file's version, or 0 when the file cannot be parsed; in that case nothing in the
// settings has been changed yet.
int CLandscapeSettings::Load(const char* path)
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.LoadFile(path, Zek::FILE_KIND_COURSE_XML);
    if (!root)
    {
        gLog.Warning("Couldn't parse LandscapeSettings.xml");
        return 0;
    }
    version = root->GetAttributeInt("Ver", 0);
    // A version outside the range is only logged. Reading goes on, and the version still decides
    // which undergrowth sections are looked at.
    if (version < 3 || version > kVersion)
        gLog.Warning("Landscapesettings.xml version %d is not supported. Current %d", version, kVersion);
    // The sections come first because the next steps live on what they fill: LoadDetailTextures
    // needs the table built from the surfaces, and ApplyTimeOfDay needs the list of times.
    ReadSections(root, version, true);
    LoadDetailTextures();
    ApplyTimeOfDay();
    LoadGlobalPhysics();
    return version;
}

// Writes the current version whatever version was loaded, so saving an old file upgrades it. The
// result is that of the file write.
bool CLandscapeSettings::Save(const char* path)
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.NewElement("LandscapeSettings");
    doc.SetRoot(root);
    root->AddAttributeInt("Ver", kVersion);
    ReadSections(root, kVersion, false);
    return doc.SaveFile(path);
}

// Serves both directions despite its name: Load passes true, Save passes false. Attribute names
// and defaults added here therefore take effect for reading and writing alike.
void CLandscapeSettings::ReadSections(Zek::CXmlNode* root, int fileVersion, bool reading)
{
    Zek::CXmlArchive archive(0, root, reading);

    Zek::CXmlArchive editor = archive.Child("Editor");
    editor.Bool("Relight", relight, false);

    Zek::CXmlArchive course = archive.Child("CourseSettings");
    Zek::CXmlArchive terrain = course.Child("Terrain");
    terrain.Float("WorldDirection", worldDirection, 0.0f, kDecimal);
    terrain.Float("HeightScale", heightScale, 1.0f, kDecimal);
    terrain.Vec2i("DefaultPatch", defaultPatch, Zek::Vector2i(-1, -1));
    terrain.Vec2("Specular", specular, Zek::Vector2(8.0f, 0.8f), kExact);
    // The file keeps the editor's units, eight to the metre.
    if (reading)
        seaLevel = terrain.GetNode()->GetAttributeFloat("SeaLevel", 1.0f) * 0.125f;
    else
        terrain.GetNode()->AddAttributeFloat("SeaLevel", seaLevel * 8.0f, kDecimal);

    // The undergrowth has to precede the surfaces: ReadSurfaces compares each surface's brush
    // index with the number of brushes read here.
    SerializeUndergrowth(terrain, fileVersion);
    ReadSurfaces(terrain);

    Zek::CXmlArchive sound = course.Child("Sound");
    sound.String("Ambient", ambientSound, "Doreruz_env_sound");
    Zek::CXmlArchive grass = course.Child("Grass");
    grass.String("Material", grassMaterial, "grass_short");
    grass.Float("Width", grassWidth, 0.7f, kShort);
    grass.Float("WidthDev", grassWidthDev, 0.1f, kShort);
    grass.Float("Height", grassHeight, 0.3f, kShort);
    grass.Float("HeightDev", grassHeightDev, 0.0f, kShort);
    grass.Float("UScale", grassUScale, 0.18f, kShort);

    SerializeTimesOfDay(archive);
}

// Fills or writes the global lists. Each array follows one pattern: BeginArray gets the present
// length for writing, and when reading the list is resized to the length found before its elements
// are visited.
void CLandscapeSettings::SerializeUndergrowth(Zek::CXmlArchive& terrain, int fileVersion)
{
    UndergrowthLists& lists = gUndergrowthLists;
    const bool reading = terrain.IsReading();
    Zek::CXmlArchive ug = terrain.Child("UnderGrowth");

    Zek::CXmlArchive textures = ug.BeginArray("Textures", lists.textures.Count());
    if (reading)
        lists.textures.SetCount(ReadCount(textures));
    for (int i = 0; i < lists.textures.Count(); ++i)
    {
        Zek::CXmlArchive t = textures.NextChild("Texture");
        UndergrowthTexture& rec = lists.textures[i];
        if (reading)
            rec = UndergrowthTexture();
        t.String("Image", rec.image, "");
        t.Vec2i("Pos", rec.pos, Zek::Vector2i(0, 0));
        t.Vec2i("Size", rec.size, Zek::Vector2i(1, 1));
    }

    // A version 6 file is read from "Brushes" alone, a version 7 file from "GrassTypes" and
    // "Brushes7" alone, and a written file carries all three.
    if (!reading || fileVersion >= 7)
    {
        Zek::CXmlArchive types = ug.BeginArray("GrassTypes", lists.grassTypes.Count());
        if (reading)
            lists.grassTypes.SetCount(ReadCount(types));
        for (int i = 0; i < lists.grassTypes.Count(); ++i)
        {
            Zek::CXmlArchive t = types.NextChild("Type");
            GrassType& g = lists.grassTypes[i];
            if (reading)
                g = GrassType();
            t.Int("TextureIdx", g.textureIdx, 0);
            t.Vec2("Size", g.size, Zek::Vector2(1.0f, 1.0f), kExact);
            t.Vec2("Variation", g.variation, Zek::Vector2(0.0f, 0.0f), kExact);
            t.Vec2("ColorRamp", g.colorRamp, Zek::Vector2(0.0f, 1.0f), kExact);
            t.Float("Jitter", g.jitter, 0.5f, kExact);
            t.Bool("UseTexRatio", g.useTexRatio, false);
        }
        Zek::CXmlArchive brushes = ug.BeginArray("Brushes7", lists.brushes.Count());
        if (reading)
            lists.brushes.SetCount(ReadCount(brushes));
        for (int i = 0; i < lists.brushes.Count(); ++i)
        {
            Zek::CXmlArchive b = brushes.NextChild("Brush");
            GrassBrush& brush = lists.brushes[i];
            if (reading)
                brush = GrassBrush();
            b.Float("Density", brush.density, 1.0f, kExact);
            b.Bool("ConservativeMasking", brush.conservativeMasking, true);
            // Brushes nest a second array with its own count, which is bounded by ReadCount in the
            // same way as the outer one.
            Zek::CXmlArchive list = b.BeginArray("Types", brush.types.Count());
            if (reading)
                brush.types.SetCount(ReadCount(list));
            for (int k = 0; k < brush.types.Count(); ++k)
            {
                Zek::CXmlArchive e = list.NextChild("Type");
                if (reading)
                    brush.types[k] = GrassBrushType();
                e.Int("TypeIdx", brush.types[k].typeIdx, 0);
                e.Float("Probability", brush.types[k].probability, 1.0f, kExact);
            }
        }
    }

    if (!reading || fileVersion <= 6)
    {
        // Written files carry the brushes in the legacy form too, for the readers of older versions.
        if (!reading)
            CUndergrowth::WriteLegacyBrushes(lists, lists.legacyBrushes);
        // The length is taken only now, after the conversion above has refilled the legacy list;
        // taken earlier it would describe the list's former contents.
        Zek::CXmlArchive brushes = ug.BeginArray("Brushes", lists.legacyBrushes.Count());
        if (reading)
            lists.legacyBrushes.SetCount(ReadCount(brushes));
        for (int i = 0; i < lists.legacyBrushes.Count(); ++i)
        {
            Zek::CXmlArchive b = brushes.NextChild("Brush");
            LegacyGrassBrush& brush = lists.legacyBrushes[i];
            if (reading)
                brush = LegacyGrassBrush();
            b.Float("Density", brush.density, 1.0f, kExact);
            b.Bool("ConservativeMasking", brush.conservativeMasking, true);
            Zek::CXmlArchive list = b.BeginArray("Textures", brush.textures.Count());
            if (reading)
                brush.textures.SetCount(ReadCount(list));
            for (int k = 0; k < brush.textures.Count(); ++k)
            {
                Zek::CXmlArchive e = list.NextChild("Texture");
                LegacyGrassTexture& t = brush.textures[k];
                if (reading)
                    t = LegacyGrassTexture();
                e.Int("Idx", t.idx, 0);
                e.Float("Probability", t.probability, 1.0f, kExact);
                e.Vec2("Width", t.width, Zek::Vector2(1.0f, 0.0f), kExact);
                e.Vec2("Height", t.height, Zek::Vector2(1.0f, 0.0f), kExact);
                e.Float("Jitter", t.jitter, 0.5f, kExact);
            }
        }
    }
}

// Gives surfaces with the same main texture one shared record. Only names[0] is compared, ignoring
// case, so when a later surface names the same texture with other companion textures, those of the
// first surface stay. Returns the record's index, or -1 when the table is full.
int CLandscapeSettings::FindOrAddDetailTexture(const Zek::CStr (&names)[5])
{
    for (int i = 0; i < detailTextures.Count(); ++i)
        if (detailTextures[i].texture.CompareNoCase(names[0].GetBuffer()) == 0)
            return i;
    // Checked after the search, so a full table still serves the textures it already has.
    if (detailTextures.Count() >= kMaxDetailTextures)
        return -1;
    DetailTexture& d = detailTextures.Add();
    d = DetailTexture();
    d.texture = names[0];
    d.texDtl = names[1];
    d.texNrm = names[2];
    d.texCrs = names[3];
    d.texCrsNrm = names[4];
    return detailTextures.Count() - 1;
}

// Reads or writes the surfaces, then their golf physics. When reading it also numbers them, checks
// their references and enters their textures in the shared detail table.
void CLandscapeSettings::ReadSurfaces(Zek::CXmlArchive& terrain)
{
    static const char* const kTextureKeys[5] = {"Texture", "TexDtl", "TexNrm", "TexCrs", "TexCrsNrm"};
    const bool reading = terrain.IsReading();
    Zek::CXmlArchive list = terrain.BeginArray("Surfaces", surfaces.Count());
    if (reading)
        surfaces.SetCount(ReadCount(list));
    for (int i = 0; i < surfaces.Count(); ++i)
    {
        Zek::CXmlArchive a = list.NextChild("Surface");
        LandscapeSurface& s = surfaces[i];
        // The record has to start empty because the colours below are appended: one kept from an
        // earlier load would otherwise hold old and new colours together.
        if (reading)
            s = LandscapeSurface();
        a.String("Name", s.name, "");
        a.Int("Type", s.type, 0);
        // A kind outside the table has no reductions of its own; it reads with those of "Undefined".
        const SurfaceType& kind = surfaceTypes[s.type >= 0 && s.type < SURFACEKIND_COUNT ? s.type : 0];
        // The locals start from the record so that writing sees its values, and are stored back so
        // that reading keeps what the archive delivered.
        float friction = s.physics.Friction, bounce = s.physics.Bounce, roll = s.physics.RollResistance;
        a.Float("Friction", friction, 0.0f, kShort);
        a.Float("Bounce", bounce, 0.0f, kShort);
        a.Float("RollResistance", roll, 0.0f, kShort);
        s.physics.Friction = friction;
        s.physics.Bounce = bounce;
        s.physics.RollResistance = roll;
        a.Int("Brush", s.brush, -1);
        // The fallbacks come from the surface's kind, which is why "Type" is handled before this.
        // Minimum and maximum share one fallback, so a surface that gives neither gets a range of
        // zero width.
        a.Float("SpinReductionMin", s.spinReduction.x, kind.spinReduction, kExact);
        a.Float("SpinReductionMax", s.spinReduction.y, kind.spinReduction, kExact);
        a.Float("SpeedReductionMin", s.speedReduction.x, kind.speedReduction, kExact);
        a.Float("SpeedReductionMax", s.speedReduction.y, kind.speedReduction, kExact);
        a.Bool("RandomSpinReduction", s.randomSpinReduction, false);
        a.Bool("RandomSpeedReduction", s.randomSpeedReduction, false);
        a.Int("GlobalSurfaceIdx", s.globalSurfaceIdx, GLOBALSURFACE_UNASSIGNED);
        a.Bool("CustomReduction", s.customReduction, false);

        Zek::CStr names[5];
        // A surface holds only an index into the detail table, so writing looks the five names up
        // again. An index past the table writes empty names; when reading, the names start empty
        // and are filled below.
        if (!reading && s.detailIndex < detailTextures.Count())
        {
            const DetailTexture& d = detailTextures[s.detailIndex];
            names[0] = d.texture;
            names[1] = d.texDtl;
            names[2] = d.texNrm;
            names[3] = d.texCrs;
            names[4] = d.texCrsNrm;
        }
        for (int k = 0; k < 5; ++k)
            a.String(kTextureKeys[k], names[k], "");

        if (reading)
        {
            Surface_DeriveGlobalIdx(s.name.GetBuffer(), s.globalSurfaceIdx, s.type);
            s.index = i;
            // Brush indices count from 0: with 4 brushes, 3 is kept and 4 becomes -1, the same
            // value a surface without a "Brush" attribute gets.
            if (s.brush >= gUndergrowthLists.brushes.Count())
                s.brush = -1;
            Zek::CXmlNode* node = a.GetNode();
            // Every child element counts as a colour, whatever its name, and one without "Color"
            // adds black. Another kind of child under a surface would therefore end up in the
            // colour map.
            const int colours = node->CountElements();
            for (int k = 0; k < colours; ++k)
                s.colorMap.Add(node->GetElement(k)->GetAttributeColor("Color", Zek::ColorRGB{0, 0, 0}));
            const int detail = FindOrAddDetailTexture(names);
            if (detail < 0)
                gLog.Warning("LandscapeSettings: surface '%s' names detail texture '%s' past the limit of %d; "
                             "it takes detail texture 0",
                             s.name.GetBuffer(), names[0].GetBuffer(), kMaxDetailTextures);
            // The index is stored in one byte, which holds as long as kMaxDetailTextures is at
            // most 256.
            s.detailIndex = static_cast<uint8_t>(detail < 0 ? 0 : detail);
        }
        else
        {
            for (const Zek::ColorRGB& c : s.colorMap)
                a.GetNode()->AddElement("ColorMap")->AddAttributeColor("Color", c);
        }
    }
    // Follows the loop because physics entries refer to surfaces by name, both as target and as
    // source, so all names must have been read.
    if (reading)
        ReadGolfPhysics(terrain);
    else
        WriteGolfPhysics(terrain);
}

// Puts every surface back to the default physics, then applies the entries of "GolfPhysics".
// Without that section, or without an entry for a surface, the defaults simply remain.
void CLandscapeSettings::ReadGolfPhysics(Zek::CXmlArchive& terrain)
{
    for (LandscapeSurface& s : surfaces)
    {
        s.inherit.Clear();
        s.golfPhysics = gDefaultGolfPhysics;
    }
    Zek::CXmlNode* golf = terrain.GetNode()->FindElement("GolfPhysics");
    if (!golf)
        return;
    const int count = golf->CountElements();
    for (int i = 0; i < count; ++i)
    {
        const Zek::CXmlNode* e = golf->GetElement(i);
        LandscapeSurface* s = FindSurface(e->GetAttribute("Name", ""));
        // An entry for a name no surface has is passed over without a message.
        if (!s)
            continue;
        const char* inheritName = e->GetAttribute("Inherit", "");
        // Inheriting copies the source's values as they are at this moment, so the source's own
        // entry has to come earlier in the file. If the named source does not exist, the entry is
        // read as an ordinary one with its own values.
        if (const LandscapeSurface* from = inheritName[0] ? FindSurface(inheritName) : nullptr)
        {
            s->inherit = inheritName;
            s->golfPhysics = from->golfPhysics;
            continue;
        }
        SurfacePhysicsParams& p = s->golfPhysics;
        // These fallbacks are literals, while WriteGolfPhysics compares with gDefaultGolfPhysics.
        // The two have to agree, or a value left out on writing comes back different.
        p.Friction = e->GetAttributeFloat("Friction", 0.4f);
        p.Bounce = e->GetAttributeFloat("Bounce", 0.4f);
        p.PlasticBounce = e->GetAttributeFloat("PlasticBounce", 0.12f);
        p.RollResistance = e->GetAttributeFloat("RollResistance", 0.131f);
        p.SurfaceDeform = e->GetAttributeFloat("SurfaceDeformScale", 1.0f);
        // These two are not in the file: an entry with its own values gets the constants, and the
        // writer neither compares nor stores them.
        p.Factor6 = 0.5f;
        p.Factor7 = 0.9f;
    }
}

// Writes in two passes, first the surfaces with values of their own, then the inheriting ones,
// because ReadGolfPhysics copies from a source at the moment it meets the entry.
void CLandscapeSettings::WriteGolfPhysics(Zek::CXmlArchive& terrain)
{
    const SurfacePhysicsParams& d = gDefaultGolfPhysics;
    Zek::CXmlNode* golf = terrain.GetNode()->AddElement("GolfPhysics");
    for (const LandscapeSurface& s : surfaces)
    {
        const SurfacePhysicsParams& p = s.golfPhysics;
        if (!s.inherit.IsEmpty())
            continue;
        // A surface at the defaults needs no entry, since the reader starts every surface there.
        // It can still be inherited from: the source is looked up among the surfaces, not among
        // the entries.
        if (p.Friction == d.Friction && p.Bounce == d.Bounce && p.PlasticBounce == d.PlasticBounce &&
            p.RollResistance == d.RollResistance && p.SurfaceDeform == d.SurfaceDeform)
            continue;
        Zek::CXmlNode* e = golf->AddElement("Surface");
        e->AddAttribute("Name", s.name.GetBuffer());
        e->AddAttributeFloatIfChanged("Friction", p.Friction, d.Friction, kDecimal);
        e->AddAttributeFloatIfChanged("Bounce", p.Bounce, d.Bounce, kDecimal);
        e->AddAttributeFloatIfChanged("PlasticBounce", p.PlasticBounce, d.PlasticBounce, kDecimal);
        e->AddAttributeFloatIfChanged("RollResistance", p.RollResistance, d.RollResistance, kDecimal);
        e->AddAttributeFloatIfChanged("SurfaceDeformScale", p.SurfaceDeform, d.SurfaceDeform, kDecimal);
    }
    for (const LandscapeSurface& s : surfaces)
    {
        if (s.inherit.IsEmpty())
            continue;
        Zek::CXmlNode* e = golf->AddElement("Surface");
        e->AddAttribute("Name", s.name.GetBuffer());
        e->AddAttribute("Inherit", s.inherit.GetBuffer());
    }
}

// A time of day has no name attribute: the name of its XML element is its name, used as the tag
// when writing and taken back from the node when reading.
void CLandscapeSettings::SerializeTimesOfDay(Zek::CXmlArchive& root)
{
    Zek::CXmlArchive list = root.BeginArray("TOD", timesOfDay.Count());
    if (root.IsReading())
        timesOfDay.SetCount(ReadCount(list));
    for (int i = 0; i < timesOfDay.Count(); ++i)
    {
        TimeOfDay& t = timesOfDay[i];
        Zek::CXmlArchive entry = list.NextChild(t.name.GetBuffer());
        if (root.IsReading())
        {
            t = TimeOfDay();
            const char* name = entry.GetNode()->GetName();
            t.name = name ? name : "";
        }
        SerializeTimeOfDay(entry, t);
    }
}

// Makes the first time of day the active one. It is a copy, so later changes to the list do not
// reach it until this runs again; with an empty list the previous one stays active.
void CLandscapeSettings::ApplyTimeOfDay()
{
    if (!timesOfDay.IsEmpty())
        activeTimeOfDay = timesOfDay[0];
    // Comes after the copy, so GetDate reports the course's time even when there is no sky.
    if (!gLandscapeSkyHost->HasSky())
        return;
    const TimeOfDay& t = activeTimeOfDay;
    // The sun takes the time as hours with a fraction: 14 hours 30 minutes become 14.5.
    gLandscapeSkyHost->SetSunFromTime(t.hour + t.minute / 60.0f, t.sunHeight);
    // The second skybox, "Skybox_Clear" in the file, is preferred; the first is used only when
    // that name is empty.
    gLandscapeSkyHost->SetSkyboxMesh(!t.skybox.second.IsEmpty() ? t.skybox.second.GetBuffer()
                                                                : t.skybox.first.GetBuffer());
}

// The active time of day is a separate copy and survives this, so GetDate goes on answering with
// the last values.
void CLandscapeSettings::Clear()
{
    gLandscapeSkyHost->SetSkyboxMesh(nullptr);
    // The textures have to be given back before the list is emptied, because its records hold the
    // only pointers used here to release them. Records that never got a texture are skipped.
    for (DetailTexture& d : detailTextures)
        if (d.loaded)
            gResourceFactory.ReleaseTexture(&d.loaded);
    detailTextures.Clear();
    surfaces.Clear();
    timesOfDay.Clear();
}

// Never returns null: an index outside the list gives the shared default surface, so callers need
// no check. Writing through that pointer changes the fallback for everyone.
LandscapeSurface* CLandscapeSettings::GetSurface(int index)
{
    if (index >= 0 && index < surfaces.Count())
        return &surfaces[index];
    return &defaultSurface;
}

// With duplicate names the first surface wins, so a later one of the same name cannot be reached
// by a physics entry and keeps the defaults. Returns null for a null or unknown name.
LandscapeSurface* CLandscapeSettings::FindSurface(const char* name)
{
    if (!name)
        return nullptr;
    for (LandscapeSurface& s : surfaces)
        if (s.name == name)
            return &s;
    return nullptr;
}

void CLandscapeSettings::LoadGlobalPhysics()
{
    Surface_LoadGlobalPhysics(kGlobalPhysicsPath);
}

void CLandscapeSettings::GetDate(float& hour, float& minute, float& sunHeight) const
{
    hour = activeTimeOfDay.hour;
    minute = activeTimeOfDay.minute;
    sunHeight = activeTimeOfDay.sunHeight;
}

// Gives each detail texture its average colour in one of two ways: at once from the picture when
// there is no renderer, or through a queued job that calls TakeDetailColours when there is one.
void CLandscapeSettings::LoadDetailTextures()
{
    if (detailTextures.IsEmpty())
    {
        gLog.Warning("Missing detail textures");
        return;
    }
    for (DetailTexture& d : detailTextures)
    {
        // The colour of a texture seen from so far that it covers one pixel is its mean colour, worked out from
        // the picture itself rather than by drawing it. With a renderer the texture's own decode takes it (the
        // file is read once); without one (tools, headless tests) the picture is read for it alone.
        if (gRenderer)
        {
            // A texture still held from an earlier Load is kept, so no second reference is taken
            // for the one pointer that Clear releases.
            if (!d.loaded)
                d.loaded = gResourceFactory.GetTexture(d.texture.GetBuffer(), 6, WRAP_REPEAT, 0, true, 0);
            continue;
        }
        Zek::CImage image;
        TextureData pixels;
        // The two failures differ: a picture that cannot be loaded leaves this mid grey, while one
        // that loads but yields no mean gives zero in all four channels.
        float mean[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        if (image.Load(d.texture.GetBuffer(), false))
        {
            pixels.pixels = image.pixels;
            pixels.width = image.width;
            pixels.height = image.height;
            pixels.format = static_cast<uint8_t>(image.format);
            if (!TextureData_MeanColor(pixels, mean))
                mean[0] = mean[1] = mean[2] = mean[3] = 0.0f;
        }
        SetDetailColour(d, mean);
    }
    // The textures come in off the frame: their colours are taken once they are in.
    if (gRenderer)
        gResourceLoader.Queue(nullptr,
                              [this](int64_t&)
                              {
                                  // The job keeps a bare pointer to the settings, so the object
                                  // has to outlive it. It visits the table as it is when the job
                                  // runs, not as it was when queued.
                                  TakeDetailColours();
                                  return true;
                              });
}

// Copies the mean found during each texture's decode into its record. A texture that is absent or
// has no known mean gets the same mid grey as an unreadable picture does without a renderer.
void CLandscapeSettings::TakeDetailColours()
{
    for (DetailTexture& d : detailTextures)
    {
        static const float kUnknown[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        SetDetailColour(d, d.loaded && d.loaded->meanKnown ? d.loaded->meanColor : kUnknown);
    }
}

// Raises the three colour channels to gGammaPower and keeps alpha as it is. With a power of 2, for
// example, 0.5 would become 0.25, while 0 and 1 stay unchanged for any positive power.
void CLandscapeSettings::SetDetailColour(DetailTexture& d, const float mean[4])
{
    for (int c = 0; c < 3; ++c)
        d.averageColor[c] = std::pow(mean[c], gGammaPower);
    d.averageColor[3] = mean[3];
}
