#include "game/online/OnlineStore.h"

#include <cstring>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Secrets.h"
#include "engine/core/Xml.h"
#include "game/online/UrlTrust.h"
#include "game/screens/Settings.h"

COnlineStore gOnlineStore;

namespace
{
const char kRegionFile[] = "/datec.dat";
const char kLoginFile[] = "/data.dat";
// A stored file is read into this many bytes at most; a longer one is not a store of ours.
constexpr int kReadBuffer = 512;

const char kDefaultKey[kStoreKeyLength + 1] =
    "ftvecpkRftJdPJbhhNNUKcHAlXekglbRYHZOdWnQmKOhuCSNVnlPsdtynRSNvNllmUSGzTWYhIqVjxwNVOdOnUSIvlxPflaGuxPqLOqz"
    "otVVLpYOfwPMqqMqzUNYATlEhDBpcstVykkrZDzCMKMrZNtqxMyBhvwqBkIkpmSIbRlRUZppUJHnEomXYmkBEvrIIPZGXqmDIcPMFQKP"
    "bAgLWhaFJSYeiwOVPwHwjeLPPHYCuuQFydlKBULzkXIoJgpi";
static_assert(sizeof(kDefaultKey) == kStoreKeyLength + 1, "the key has 256 letters");

char gKey[kStoreKeyLength + 1] = {};

// The saved password is masked in every log while the game holds it: the one "/data.dat" holds, and the one
// gOnlineStore holds (they differ when a save could not write the file).
Zek::CSecretHold gStoredPasswordHold;
Zek::CSecretHold gHeldPasswordHold;

const char* Key()
{
    return gKey[0] ? gKey : kDefaultKey;
}

bool IsKeyText(const char* key)
{
    if (!key || std::strlen(key) != size_t(kStoreKeyLength))
        return false;
    for (const char* p = key; *p; ++p)
        if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')))
            return false;
    return true;
}

// The root element of a store file, parsed into doc; null when the file is missing, too long or not XML.
const Zek::CXmlNode* LoadStore(const char* name, Zek::CXmlDocument& doc)
{
    const Zek::CStrL path = Zek::WritePath(name);
    if (Platform_GetPathKind(path.GetBuffer()) != PATH_FILE)
        return nullptr;
    Zek::CFile file;
    if (!file.Open(path.GetBuffer(), Zek::FILE_READ))
        return nullptr;
    unsigned char scrambled[kReadBuffer];
    const int length = file.Read(scrambled, kReadBuffer);
    file.Close();
    if (length <= 0 || length > kStoreKeyLength)
    {
        gLog.Warning("Online store \"%s\" is empty or longer than any store the game writes; not read", name);
        return nullptr;
    }
    unsigned char text[kReadBuffer];
    StoreScrambleBytes(false, text, scrambled, length);
    if (std::memchr(text, 0, size_t(length)))
    {
        gLog.Warning("Online store \"%s\" was not written with this key; not read", name);
        return nullptr;
    }
    const Zek::CXmlNode* root = doc.Parse(Zek::CStrL(reinterpret_cast<const char*>(text)));
    if (!root)
        gLog.Warning("Online store \"%s\" does not read as a store; not read", name);
    // The plain text held the password: it goes before the buffer is left.
    volatile unsigned char* wipe = text;
    for (int i = 0; i < kReadBuffer; ++i)
        wipe[i] = 0;
    return root;
}

// Writes the one-element document, scrambled; false (logged) when it cannot be stored whole.
bool SaveStore(const char* name, const char* rootName, const char* attr1, const char* value1, const char* attr2,
               const char* value2)
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.NewElement(rootName);
    doc.SetRoot(root);
    root->AddAttribute(attr1, value1 ? value1 : "");
    root->AddAttribute(attr2, value2 ? value2 : "");
    Zek::CStrL text;
    doc.ToString(text);
    if (text.Length() > kStoreKeyLength)
    {
        gLog.Warning("Online store \"%s\" not written: its %d bytes are more than the store holds (%d)", name,
                     text.Length(), kStoreKeyLength);
        return false;
    }
    unsigned char scrambled[kStoreKeyLength + 1];
    const int length =
        StoreScrambleBytes(true, scrambled, reinterpret_cast<const unsigned char*>(text.GetBuffer()), text.Length());
    volatile char* wipe = &text[0];
    for (int i = 0; i < text.Length(); ++i)
        wipe[i] = 0;
    // Every scrambled byte is written, a scrambled zero too: the file's length tells where the text ends.
    const bool written =
        Zek::SaveFile(Zek::WritePath(name).GetBuffer(), scrambled, length, Zek::SAVE_DURABLE | Zek::SAVE_PRIVATE);
    if (!written)
        gLog.Warning("Online store \"%s\" could not be written", name);
    return written;
}
}  // namespace

int StoreScrambleBytes(bool add, unsigned char* out, const unsigned char* in, int length)
{
    if (length < 0 || length > kStoreKeyLength)
    {
        out[0] = 0;
        return -1;
    }
    const char* key = Key();
    for (int j = 0; j < length; ++j)
    {
        const unsigned char k = static_cast<unsigned char>(key[j]);
        out[j] = static_cast<unsigned char>(add ? in[j] + k : in[j] - k);
    }
    out[length] = 0;
    return length;
}

int StoreScramble(bool add, unsigned char* out, const char* in)
{
    const size_t length = in ? std::strlen(in) : 0;
    if (length > size_t(kStoreKeyLength))
    {
        out[0] = 0;
        return 0;
    }
    return StoreScrambleBytes(add, out, reinterpret_cast<const unsigned char*>(in ? in : ""), int(length));
}

const char* OnlineStore_GetKey()
{
    return Key();
}

const char* OnlineStore_DefaultKey()
{
    return kDefaultKey;
}

bool OnlineStore_SetKey(const char* key)
{
    if (!IsKeyText(key))
        return false;
    std::memcpy(gKey, key, kStoreKeyLength + 1);
    return true;
}

void OnlineStoreSettings_Read(const Zek::CXmlNode* root)
{
    if (!root)
        return;
    const char* key = root->GetAttribute("OnlineStoreKey", nullptr);
    if (!key)
        return;
    if (!OnlineStore_SetKey(key))
    {
        Settings_Warn("Setting 'OnlineStoreKey' is not 256 ASCII letters; the built-in key is used");
        gKey[0] = 0;
    }
}

void OnlineStoreSettings_Write(Zek::CXmlNode* root)
{
    // Only a key of the user's own is written: the built-in one stays out of the file.
    if (root && std::strcmp(Key(), kDefaultKey) != 0)
        root->AddAttribute("OnlineStoreKey", Key());
}

void RegionStore_Load()
{
    gOnlineStore.regionChanged = false;
    gOnlineStore.gameUrl.Clear();
    gOnlineStore.apiUrl.Clear();
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = LoadStore(kRegionFile, doc);
    if (!root)
        return;
    const char* gameUrl = root->GetAttribute("gameurl", "");
    const char* apiUrl = root->GetAttribute("apiurl", "");
    // A region stored before its addresses were judged may name a site the game does not trust: the region
    // picker is shown instead, and the file stays as it is. A trusted one is used as the judge rebuilds it.
    Zek::CStrL rebuilt[2];
    const char* addresses[2] = {gameUrl, apiUrl};
    for (int i = 0; i < 2; ++i)
    {
        const UrlVerdict verdict = addresses[i][0] ? UrlTrust_Judge(addresses[i], nullptr, &rebuilt[i]) : URL_TRUSTED;
        if (verdict != URL_TRUSTED)
        {
            gLog.Warning("The stored region is not used: one of its addresses is not trusted (%s)",
                         UrlTrust_Reason(verdict));
            return;
        }
    }
    gOnlineStore.gameUrl = rebuilt[0].GetBuffer();
    gOnlineStore.apiUrl = rebuilt[1].GetBuffer();
}

bool RegionStore_Save(const char* gameUrl, const char* apiUrl)
{
    gOnlineStore.gameUrl = gameUrl ? gameUrl : "";
    gOnlineStore.apiUrl = apiUrl ? apiUrl : "";
    const bool saved = SaveStore(kRegionFile, "region", "gameurl", gOnlineStore.gameUrl.GetBuffer(), "apiurl",
                                 gOnlineStore.apiUrl.GetBuffer());
    gOnlineStore.regionChanged = true;
    return saved;
}

void LoginStore_HoldSaved()
{
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = LoadStore(kLoginFile, doc);
    if (root && !gStoredPasswordHold.Set(root->GetAttribute("pw", "")))
        gLog.Warning("The saved login's password cannot be masked in the logs");
}

void LoginStore_Load()
{
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = LoadStore(kLoginFile, doc);
    if (!root)
        return;
    const char* password = root->GetAttribute("pw", "");
    // The page may log the login the game hands it: the password is masked in every log while the game holds
    // it; one that cannot be is not taken.
    if (!gHeldPasswordHold.Set(password))
    {
        gLog.Warning("The saved login is not read: its password cannot be masked in the logs");
        return;
    }
    gStoredPasswordHold = gHeldPasswordHold;
    gOnlineStore.savedUser = root->GetAttribute("user", "");
    gOnlineStore.savedPassword = password;
}

bool LoginStore_Save(const char* user, const char* password)
{
    Zek::CSecretHold held;
    if (!held.Set(password))
    {
        gLog.Warning("The login is not kept: its password cannot be masked in the logs");
        return false;
    }
    const bool saved = SaveStore(kLoginFile, "creds", "user", user, "pw", password);
    if (saved)
        gStoredPasswordHold = held;
    gHeldPasswordHold = held;
    gOnlineStore.savedUser = user ? user : "";
    gOnlineStore.savedPassword = password ? password : "";
    return saved;
}
