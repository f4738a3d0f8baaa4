/*
 * Appends typed arrays to a byte buffer and writes the matching glTF JSON text around them. The
 * Add family returns accessor indices, but the meshes, skins and animations that use them are
 * plain text written by the caller, so the order of the Add calls and the numbers in that text
 * must agree. The output methods are const and read the same gathered state, so one filled builder
 * can be saved in several forms. The two model functions at the end return such a builder and hand
 * its matching JSON members back through `rest`; the pair must be used together.
 */
#pragma once
// Small glTF models written by the tests themselves: one binary buffer, described by buffer views and
// accessors, saved as a .gltf with a base64 data URI, as a .gltf with an external .bin, or as a .glb.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace GltfFixtures
{

// glTF takes these codes from OpenGL, where 5124 is the signed 32-bit integer; glTF does not allow
// that type, hence the gap. The enum is unscoped so that its values convert to the int parameters
// of the Add family.
enum Component
{
    BYTE = 5120,
    UBYTE = 5121,
    SHORT = 5122,
    USHORT = 5123,
    UINT = 5125,
    FLOAT = 5126
};

// Indices are positions in mViews and mAccessors, which only grow, so a returned index stays valid
// for the builder's life. View and accessor numbers match only until AddAccessor is called
// directly: that adds an accessor without a view, and every later view number lags behind.
class Builder
{
public:
    // Appends the bytes as a new buffer view and an accessor over it; returns the accessor index.
    int Add(const void* data, size_t bytes, int componentType, const char* type, int count, bool normalized = false,
            const std::string& extra = "")
    {
        // Each view starts on a multiple of 4, the size of the largest component, because glTF
        // wants accessor data aligned to its component size. In StandardModel idxA fills bytes 96
        // to 101, so two zeros follow and posB starts at 104.
        while (mBin.size() % 4)
            mBin.push_back(0);
        const size_t offset = mBin.size();
        const uint8_t* p = static_cast<const uint8_t*>(data);
        mBin.insert(mBin.end(), p, p + bytes);
        // The length is that of the data alone. Padding lies between views and belongs to none of
        // them, so a range check against a view stays exact.
        mViews.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                         ",\"byteLength\":" + std::to_string(bytes) + "}");
        return AddAccessor(static_cast<int>(mViews.size()) - 1, componentType, type, count, normalized, extra);
    }
    // An accessor over an existing view.
    int AddAccessor(int view, int componentType, const char* type, int count, bool normalized = false,
                    const std::string& extra = "")
    {
        // `extra` is pasted in unchanged before the closing brace, so it must be empty or start
        // with a comma, as in ",\"byteOffset\":4".
        std::string a = "{\"bufferView\":" + std::to_string(view) +
                        ",\"componentType\":" + std::to_string(componentType) + ",\"count\":" + std::to_string(count) +
                        ",\"type\":\"" + type + "\"";
        if (normalized)
            a += ",\"normalized\":true";
        a += extra + "}";
        mAccessors.push_back(a);
        return static_cast<int>(mAccessors.size()) - 1;
    }
    // `count` is the number of elements, not of values: nine floats as "VEC3" are count 3. Nothing
    // compares it with the vector's size, so the caller must keep the two in step. T must have the
    // size that componentType names, since the bytes are copied as they lie in memory.
    template <class T>
    int AddValues(const std::vector<T>& v, int componentType, const char* type, int count, bool normalized = false,
                  const std::string& extra = "")
    {
        return Add(v.data(), v.size() * sizeof(T), componentType, type, count, normalized, extra);
    }

    // The JSON document; `rest` holds the remaining top-level members (meshes, nodes, ...), without
    // braces. An empty uri leaves the buffer to the GLB binary chunk.
    std::string Json(const std::string& uri, const std::string& rest) const
    {
        // The declared length is the unpadded buffer size. In a GLB the binary chunk may be up to
        // three bytes longer, which the format permits.
        std::string j = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" + std::to_string(mBin.size());
        if (!uri.empty())
            j += ",\"uri\":\"" + uri + "\"";
        j += "}],\"bufferViews\":[" + Join(mViews) + "],\"accessors\":[" + Join(mAccessors) + "]";
        if (!rest.empty())
            j += "," + rest;
        return j + "}";
    }

    const std::vector<uint8_t>& Bin() const { return mBin; }

    void SaveBase64(const std::string& path, const std::string& rest) const
    {
        Save(path, Json("data:application/octet-stream;base64," + Base64(mBin), rest));
    }
    // Writes two files into one folder. The JSON names the buffer by `binName` alone, so a reader
    // has to resolve it relative to the .gltf and not to the working directory.
    void SaveExternal(const std::string& path, const std::string& binName, const std::string& rest) const
    {
        // Keeps the final slash: "sub/external.gltf" gives "sub/". Without a slash find_last_of
        // returns npos, adding 1 wraps to 0, and the folder becomes the empty string.
        const std::string dir = path.substr(0, path.find_last_of('/') + 1);
        Save(dir + binName, std::string(mBin.begin(), mBin.end()));
        Save(path, Json(binName, rest));
    }
    // Builds a 12-byte header, then a JSON chunk and a binary chunk, each behind its own length
    // and type word. Chunk lengths must be multiples of 4, so the JSON is filled up with spaces,
    // which a parser ignores, and the data with zeros. The padding comes first because the lengths
    // written below include it.
    std::vector<uint8_t> Glb(const std::string& rest) const
    {
        std::string json = Json("", rest);
        while (json.size() % 4)
            json += ' ';
        std::vector<uint8_t> bin = mBin;
        while (bin.size() % 4)
            bin.push_back(0);
        std::vector<uint8_t> out;
        // Writes the low byte first whatever the host's byte order, as GLB requires: 2 becomes 02
        // 00 00 00, and 0x46546C67 becomes the letters g, l, T, F in reading order.
        auto put = [&out](uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        put(0x46546C67u);  // "glTF"
        put(2);
        // The total covers the header and both chunk headers too: 400 bytes of JSON and 100 of
        // data give 12 + 8 + 400 + 8 + 100 = 528.
        put(static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
        put(static_cast<uint32_t>(json.size()));
        put(0x4E4F534Au);  // "JSON"
        out.insert(out.end(), json.begin(), json.end());
        put(static_cast<uint32_t>(bin.size()));
        put(0x004E4942u);  // "BIN"
        out.insert(out.end(), bin.begin(), bin.end());
        return out;
    }
    void SaveGlb(const std::string& path, const std::string& rest) const
    {
        const std::vector<uint8_t> b = Glb(rest);
        Save(path, std::string(b.begin(), b.end()));
    }

    // Replaces an existing file, which lets loops reuse one name. Binary mode keeps the bytes from
    // being translated as line ends. The folder must exist already.
    static void Save(const std::string& path, const std::string& bytes)
    {
        std::ofstream f(path, std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Turns three bytes into a 24-bit number and that into four 6-bit digits. Absent bytes at the
    // end count as zero and their digits become '='. The single byte 0x41 gives v = 0x410000,
    // digits 16 and 16, so "QQ==".
    static std::string Base64(const std::vector<uint8_t>& in)
    {
        static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (size_t i = 0; i < in.size(); i += 3)
        {
            const uint32_t b0 = in[i], b1 = i + 1 < in.size() ? in[i + 1] : 0, b2 = i + 2 < in.size() ? in[i + 2] : 0;
            const uint32_t v = b0 << 16 | b1 << 8 | b2;
            out += k[v >> 18 & 63];
            out += k[v >> 12 & 63];
            out += i + 1 < in.size() ? k[v >> 6 & 63] : '=';
            out += i + 2 < in.size() ? k[v & 63] : '=';
        }
        return out;
    }

private:
    // Puts commas only between items, so an empty list gives "" and the arrays in Json come out as
    // valid "[]".
    static std::string Join(const std::vector<std::string>& items)
    {
        std::string s;
        for (size_t i = 0; i < items.size(); ++i)
            s += (i ? "," : "") + items[i];
        return s;
    }

    std::vector<uint8_t> mBin;
    std::vector<std::string> mViews;
    std::vector<std::string> mAccessors;
};

// The model most tests load: a mesh of two triangle primitives (3 and 4 vertices) and three it must
// refuse, a skinned mesh, a mesh without primitives, seven nodes with a hierarchy, a skin and two
// animations (the second with keys of an unsupported type).
//
// Primitive A covers the lower-right quadrant's lower-right half of clip space, primitive B the
// upper-left quadrant; both counter-clockwise and facing +z.
inline Builder StandardModel(std::string& rest)
{
    // The number behind each call below is the accessor index that the JSON uses. An accessor
    // inserted in the middle shifts all later ones, so new ones belong at the end.
    Builder b;
    const std::vector<float> posA = {0, -1, 0, 1, -1, 0, 1, 0, 0};
    const std::vector<float> nrmA = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const std::vector<float> uvA = {0, 0.25f, 1, 0.25f, 1, 1};
    const std::vector<uint16_t> idxA = {0, 1, 2};
    const std::vector<float> posB = {-1, 0, 0, 0, 0, 0, 0, 1, 0, -1, 1, 0};
    const std::vector<float> nrmB = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const std::vector<float> uvB = {0, 0, 1, 0, 1, 1, 0, 1};
    const std::vector<uint8_t> idxB = {0, 1, 2, 0, 2, 3};
    // Index 7 lies outside the three vertices of accessor 0, which makes the fourth primitive of
    // mesh 0 one to refuse.
    const std::vector<uint16_t> idxBad = {0, 1, 7};
    // Of this model's position accessors only this one has min and max, so primitive A can supply
    // a bounding box and primitive B cannot.
    b.AddValues(posA, FLOAT, "VEC3", 3, false, ",\"min\":[0,-1,0],\"max\":[1,0,0]");  // 0
    b.AddValues(nrmA, FLOAT, "VEC3", 3);                                              // 1
    b.AddValues(uvA, FLOAT, "VEC2", 3);                                               // 2
    b.AddValues(idxA, USHORT, "SCALAR", 3);                                           // 3
    b.AddValues(posB, FLOAT, "VEC3", 4);                                              // 4
    b.AddValues(nrmB, FLOAT, "VEC3", 4);                                              // 5
    b.AddValues(uvB, FLOAT, "VEC2", 4);                                               // 6
    b.AddValues(idxB, UBYTE, "SCALAR", 6);                                            // 7
    b.AddValues(idxBad, USHORT, "SCALAR", 3);                                         // 8
    // Three float vectors need 36 bytes, which is the whole view; starting at byte 4 they would
    // end at 40.
    b.AddAccessor(0, FLOAT, "VEC3", 3, false, ",\"byteOffset\":4");                   // 9: runs past its view
    const std::vector<uint16_t> joints = {0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    // The weights of each vertex add up to 4 instead of 1; as shares they are 0.5 and 0.5, 0.25
    // and 0.75, and 1.
    const std::vector<float> weights = {2, 2, 0, 0, 1, 3, 0, 0, 4, 0, 0, 0};
    b.AddValues(joints, USHORT, "VEC4", 3);  // 10
    b.AddValues(weights, FLOAT, "VEC4", 3);  // 11
    std::vector<float> ibm(32, 0.0f);
    // i * 5 hits elements 0, 5, 10 and 15, the diagonal, so both matrices start as identity.
    // Storage is by columns, which puts the translation in elements 12 to 14.
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 4; ++i)
            ibm[static_cast<size_t>(m * 16 + i * 5)] = 1.0f;
    ibm[12] = -1.0f;                     // first matrix: translation (-1, 0, 0)
    ibm[16 + 13] = -2.0f;                // second: (0, -2, 0)
    b.AddValues(ibm, FLOAT, "MAT4", 2);  // 12
    const std::vector<float> times0 = {0, 1.5f};
    const std::vector<float> trans = {0, 0, 0, 1, 2, 3};
    const std::vector<float> times1 = {0, 2.0f};
    // As normalized signed bytes -127 and -128 both mean -1, because the division by 127 is
    // clamped. The pair sits in one key to cover that clamp.
    const std::vector<int8_t> rot = {-127, -128, 0, 127, 0, 0, 0, 127};
    const std::vector<float> times2 = {0, 0.5f};
    const std::vector<float> scale = {1, 1, 1, 2, 2, 2};
    // Unsigned 32-bit integers are no valid type for animation output. The second animation uses
    // these keys so that a test can see them dropped.
    const std::vector<uint32_t> uintOut = {1, 2, 3, 4, 5, 6};
    b.AddValues(times0, FLOAT, "SCALAR", 2);  // 13
    b.AddValues(trans, FLOAT, "VEC3", 2);     // 14
    b.AddValues(times1, FLOAT, "SCALAR", 2);  // 15
    b.AddValues(rot, BYTE, "VEC4", 2, true);  // 16
    b.AddValues(times2, FLOAT, "SCALAR", 2);  // 17
    b.AddValues(scale, FLOAT, "VEC3", 2);     // 18
    b.AddValues(uintOut, UINT, "VEC3", 2);    // 19

    // In mesh 0 the last three primitives are the bad ones: line mode, index 7, and the
    // overrunning accessor. Primitive B names no material and so needs the default. In "Walk" two
    // channels drive node 2 and one drives node 0, so channels have to be grouped by node.
    rest = "\"materials\":[{\"name\":\"Flag.001\"}],"
           "\"meshes\":["
           "{\"primitives\":["
           "{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2},\"indices\":3,\"material\":0},"
           "{\"attributes\":{\"POSITION\":4,\"NORMAL\":5,\"TEXCOORD_0\":6},\"indices\":7},"
           "{\"attributes\":{\"POSITION\":0},\"indices\":3,\"mode\":1},"
           "{\"attributes\":{\"POSITION\":0,\"NORMAL\":1},\"indices\":8},"
           "{\"attributes\":{\"POSITION\":9},\"indices\":3}]},"
           "{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2,\"JOINTS_0\":10,"
           "\"WEIGHTS_0\":11},\"indices\":3}]},"
           "{\"primitives\":[]}],"
           "\"nodes\":["
           "{\"children\":[1,2],\"scale\":[2,2,2]},"
           "{\"translation\":[1,2,3],\"rotation\":[0,0.70710678,0,0.70710678],\"mesh\":0},"
           "{\"matrix\":[1,0,0,0, 0,1,0,0, 0,0,1,0, 4,5,6,1],\"children\":[3]},"
           "{\"mesh\":1,\"skin\":0},"
           "{},"
           "{},"
           "{\"mesh\":2}],"
           "\"skins\":[{\"joints\":[4,5],\"inverseBindMatrices\":12,\"skeleton\":4}],"
           "\"animations\":["
           "{\"name\":\"Walk\",\"samplers\":[{\"input\":13,\"output\":14},"
           "{\"input\":15,\"output\":16,\"interpolation\":\"STEP\"},{\"input\":17,\"output\":18}],"
           "\"channels\":[{\"sampler\":0,\"target\":{\"node\":2,\"path\":\"translation\"}},"
           "{\"sampler\":1,\"target\":{\"node\":2,\"path\":\"rotation\"}},"
           "{\"sampler\":2,\"target\":{\"node\":0,\"path\":\"scale\"}}]},"
           "{\"samplers\":[{\"input\":13,\"output\":19}],"
           "\"channels\":[{\"sampler\":0,\"target\":{\"node\":1,\"path\":\"translation\"}}]}],"
           "\"scenes\":[{\"nodes\":[0,4,5,6]}],\"scene\":0";
    return b;
}

// A skinned, animated strip for scene tests: a quad 1 wide and 2 high standing on the origin (facing +z),
// its lower edge bound to joint "Base" (node 1) and its upper edge to joint "Tip" (node 2, 2 above Base).
// The one animation moves Tip from (0, 2, 0) at 0 s to (1.5, 2, 0) at 1 s, so the strip leans right.
// Nodes: 0 the mesh (skin 0), 1 Base with child 2 Tip; the scene's roots are 0 and 1.
inline Builder SkinnedStrip(std::string& rest)
{
    Builder b;
    const std::vector<float> pos = {-0.5f, 0, 0, 0.5f, 0, 0, 0.5f, 2, 0, -0.5f, 2, 0};
    const std::vector<float> nrm = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const std::vector<float> uv = {0, 0, 1, 0, 1, 1, 0, 1};
    const std::vector<uint16_t> idx = {0, 1, 2, 0, 2, 3};
    // These are positions in the skin's joint list, not node numbers: 0 is node 1 and 1 is node 2.
    const std::vector<uint8_t> joints = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<float> weights = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::vector<float> ibm(32, 0.0f);
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 4; ++i)
            ibm[static_cast<size_t>(m * 16 + i * 5)] = 1.0f;
    // Undoes Tip's rest position. The corner (0.5, 2, 0) becomes (0.5, 0, 0) relative to Tip, and
    // Tip's last key (1.5, 2, 0) then carries it to (2, 2, 0).
    ibm[16 + 13] = -2.0f;  // Tip's inverse bind: (0, -2, 0)
    const std::vector<float> times = {0, 1};
    const std::vector<float> tipPath = {0, 2, 0, 1.5f, 2, 0};
    b.AddValues(pos, FLOAT, "VEC3", 4, false, ",\"min\":[-0.5,0,0],\"max\":[0.5,2,0]");  // 0
    b.AddValues(nrm, FLOAT, "VEC3", 4);                                                  // 1
    b.AddValues(uv, FLOAT, "VEC2", 4);                                                   // 2
    b.AddValues(idx, USHORT, "SCALAR", 6);                                               // 3
    b.AddValues(joints, UBYTE, "VEC4", 4);                                               // 4
    b.AddValues(weights, FLOAT, "VEC4", 4);                                              // 5
    b.AddValues(ibm, FLOAT, "MAT4", 2);                                                  // 6
    b.AddValues(times, FLOAT, "SCALAR", 2);                                              // 7
    b.AddValues(tipPath, FLOAT, "VEC3", 2);                                              // 8
    // The sampler names no interpolation, which in glTF means linear: at 0.5 s Tip is at (0.75, 2,
    // 0).
    rest = "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2,"
           "\"JOINTS_0\":4,\"WEIGHTS_0\":5},\"indices\":3}]}],"
           "\"nodes\":[{\"mesh\":0,\"skin\":0},{\"children\":[2]},{\"translation\":[0,2,0]}],"
           "\"skins\":[{\"joints\":[1,2],\"inverseBindMatrices\":6}],"
           "\"animations\":[{\"samplers\":[{\"input\":7,\"output\":8}],"
           "\"channels\":[{\"sampler\":0,\"target\":{\"node\":2,\"path\":\"translation\"}}]}],"
           "\"scenes\":[{\"nodes\":[0,1]}],\"scene\":0";
    return b;
}

}  // namespace GltfFixtures
