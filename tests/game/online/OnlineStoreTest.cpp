// The region and login stores: the byte scrambler, the two files in the write root (owner-only, replaced
// whole), their loading rules, the key setting, and files that were damaged or made by somebody else.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "engine/core/File.h"
#include "engine/core/Xml.h"
#include "game/online/OnlineStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Mutate.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"

namespace
{
class OnlineStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Zek::SetDataPaths("", mDir.Path().c_str());
        gOnlineStore = COnlineStore();
        OnlineStore_SetKey(OnlineStore_DefaultKey());
        mLog.Start();
    }
    void TearDown() override
    {
        mLog.Stop();
        gOnlineStore = COnlineStore();
        OnlineStore_SetKey(OnlineStore_DefaultKey());
        TestReset_DataPaths();
    }

    std::string ReadBytes(const std::string& name) const
    {
        std::ifstream in(mDir.File(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The text a store file holds, with the key in use.
    std::string Unscrambled(const std::string& name) const
    {
        const std::string bytes = ReadBytes(name);
        unsigned char out[600];
        const int n =
            StoreScrambleBytes(false, out, reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
        return n < 0 ? std::string() : std::string(reinterpret_cast<const char*>(out), size_t(n));
    }

    ScratchDir mDir{"zel_store_"};
    LogCapture mLog;
};
}  // namespace

TEST_F(OnlineStoreTest, ScrambleRoundTripsEveryAsciiTextUpToTheKey)
{
    const char* key = OnlineStore_DefaultKey();
    ASSERT_EQ(std::strlen(key), size_t(kStoreKeyLength));
    for (const char* p = key; *p; ++p)
        ASSERT_TRUE((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'));
    zeltest::Mutator random(77);
    for (int length = 0; length <= kStoreKeyLength; ++length)
    {
        std::string text;
        for (int i = 0; i < length; ++i)
            text += char(1 + random.Next() % 127);
        unsigned char scrambled[kStoreKeyLength + 1], back[kStoreKeyLength + 1];
        ASSERT_EQ(StoreScramble(true, scrambled, text.c_str()), length);
        EXPECT_EQ(scrambled[length], 0);
        for (int j = 0; j < length; ++j)
            ASSERT_EQ(scrambled[j], static_cast<unsigned char>(text[size_t(j)] + key[j])) << j;
        ASSERT_EQ(StoreScramble(false, back, reinterpret_cast<const char*>(scrambled)), length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back)), text);
    }
    // Past the key there are no letters to combine with: nothing is scrambled.
    const std::string tooLong(kStoreKeyLength + 1, 'a');
    unsigned char out[kStoreKeyLength + 2];
    EXPECT_EQ(StoreScramble(true, out, tooLong.c_str()), 0);
    EXPECT_EQ(out[0], 0);
}

TEST_F(OnlineStoreTest, SaveAndLoadGiveBackWhatWasStored)
{
    const struct
    {
        const char* user;
        const char* password;
    } logins[] = {
        {"ann@example.org", "s3cret!"},
        {"bob", ""},
        {"quotes \"<&>'", "pässwörd ¿"},  // markup and UTF-8 bytes, which may scramble to a zero byte
        {"", ""},                         // a logout
    };
    for (const auto& c : logins)
    {
        SCOPED_TRACE(c.user);
        LoginStore_Save(c.user, c.password);
        EXPECT_STREQ(gOnlineStore.savedUser.GetBuffer(), c.user);
        gOnlineStore.savedUser = "stale";
        gOnlineStore.savedPassword = "stale";
        LoginStore_Load();
        EXPECT_STREQ(gOnlineStore.savedUser.GetBuffer(), c.user);
        EXPECT_STREQ(gOnlineStore.savedPassword.GetBuffer(), c.password);
    }
    EXPECT_EQ(Unscrambled("data.dat"), "<creds user=\"\" pw=\"\"/>");

    RegionStore_Save("https://eu.game.example", "https://eu.api.example");
    EXPECT_TRUE(gOnlineStore.regionChanged);
    EXPECT_EQ(Unscrambled("datec.dat"),
              "<region gameurl=\"https://eu.game.example\" apiurl=\"https://eu.api.example\"/>");
    RegionStore_Load();
    EXPECT_FALSE(gOnlineStore.regionChanged);
    EXPECT_STREQ(gOnlineStore.gameUrl.GetBuffer(), "https://eu.game.example");
    EXPECT_STREQ(gOnlineStore.apiUrl.GetBuffer(), "https://eu.api.example");

    // The files lie scrambled, readable by their owner alone, and no temporary file is left.
    EXPECT_EQ(ReadBytes("data.dat").find("creds"), std::string::npos);
    for (const char* name : {"data.dat", "datec.dat"})
    {
        struct stat st;
        ASSERT_EQ(stat(mDir.File(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mDir.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2);
    // Nothing of the stored texts reaches the log.
    EXPECT_EQ(mLog.Text().find("s3cret"), std::string::npos);
    EXPECT_EQ(mLog.Text().find("ann@"), std::string::npos);
}

TEST_F(OnlineStoreTest, MissingDamagedAndForeignFiles)
{
    // Missing: the region is empty, the login stays.
    gOnlineStore.gameUrl = "x";
    gOnlineStore.regionChanged = true;
    gOnlineStore.savedUser = "kept";
    RegionStore_Load();
    LoginStore_Load();
    EXPECT_STREQ(gOnlineStore.gameUrl.GetBuffer(), "");
    EXPECT_FALSE(gOnlineStore.regionChanged);
    EXPECT_STREQ(gOnlineStore.savedUser.GetBuffer(), "kept");

    // A root of another name still gives its attributes; missing ones read as empty.
    unsigned char scrambled[kStoreKeyLength + 1];
    const int n = StoreScramble(true, scrambled, "<anything gameurl=\"https://g\"/>");
    mDir.Write("datec.dat", std::vector<uint8_t>(scrambled, scrambled + n));
    RegionStore_Load();
    EXPECT_STREQ(gOnlineStore.gameUrl.GetBuffer(), "https://g");
    EXPECT_STREQ(gOnlineStore.apiUrl.GetBuffer(), "");

    const struct
    {
        const char* name;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"plain text, not scrambled", "<creds user=\"a\" pw=\"b\"/>", "was not written with this key"},
        {"longer than any store", std::string(600, 'x'), "longer than any store the game writes"},
        {"empty", "", "is empty"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mLog.Start();
        mDir.WriteText("data.dat", c.bytes);
        LoginStore_Load();
        EXPECT_STREQ(gOnlineStore.savedUser.GetBuffer(), "kept");
        EXPECT_TRUE(mLog.Has(c.line)) << mLog.Text();
    }

    // A folder where the file should be: the fields are set all the same, the failure is logged.
    std::filesystem::remove(mDir.File("datec.dat"));
    std::filesystem::create_directory(mDir.File("datec.dat"));
    RegionStore_Save("https://a", "https://b");
    EXPECT_TRUE(gOnlineStore.regionChanged);
    EXPECT_STREQ(gOnlineStore.apiUrl.GetBuffer(), "https://b");
    EXPECT_TRUE(mLog.Has("Online store \"/datec.dat\" could not be written"));

    // A text too long for the key is not stored; the file keeps what it had.
    LoginStore_Save("ann", "pw");
    LoginStore_Save(std::string(300, 'u').c_str(), "pw");
    EXPECT_TRUE(mLog.Has("more than the store holds"));
    gOnlineStore.savedUser.Clear();
    LoginStore_Load();
    EXPECT_STREQ(gOnlineStore.savedUser.GetBuffer(), "ann");
}

TEST_F(OnlineStoreTest, TheKeyIsASetting)
{
    std::string other(kStoreKeyLength, 'Q');
    other[0] = 'z';
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.NewElement("settings");
    root->AddAttribute("OnlineStoreKey", other.c_str());
    OnlineStoreSettings_Read(root);
    EXPECT_STREQ(OnlineStore_GetKey(), other.c_str());
    LoginStore_Save("ann", "pw");
    // The default key does not read a file made with another.
    OnlineStore_SetKey(OnlineStore_DefaultKey());
    gOnlineStore.savedUser.Clear();
    LoginStore_Load();
    EXPECT_STREQ(gOnlineStore.savedUser.GetBuffer(), "");
    OnlineStore_SetKey(other.c_str());
    LoginStore_Load();
    EXPECT_STREQ(gOnlineStore.savedUser.GetBuffer(), "ann");

    Zek::CXmlNode* written = doc.NewElement("settings");
    OnlineStoreSettings_Write(written);
    EXPECT_STREQ(written->GetAttribute("OnlineStoreKey", ""), other.c_str());
    // The built-in key stays out of "settings.xml".
    OnlineStore_SetKey(OnlineStore_DefaultKey());
    Zek::CXmlNode* plain = doc.NewElement("settings");
    OnlineStoreSettings_Write(plain);
    EXPECT_EQ(plain->FindAttribute("OnlineStoreKey"), nullptr);

    for (const char* bad : {"short", "", "ab1defghijklmnopqrstuvwxyz"})
    {
        Zek::CXmlNode* r = doc.NewElement("settings");
        r->AddAttribute("OnlineStoreKey", bad);
        OnlineStoreSettings_Read(r);
        EXPECT_STREQ(OnlineStore_GetKey(), OnlineStore_DefaultKey()) << bad;
    }
    std::string digit(kStoreKeyLength, 'a');
    digit[100] = '1';
    EXPECT_FALSE(OnlineStore_SetKey(digit.c_str()));
}

// Files in the write root can be changed by anybody with the user's rights: whatever they hold, loading
// neither crashes nor reads past its buffers (run under AddressSanitizer in the sanitizer builds).
TEST_F(OnlineStoreTest, MutatedFilesAreSafe)
{
    unsigned char seed[kStoreKeyLength + 1];
    const int n = StoreScramble(true, seed, "<creds user=\"ann@example.org\" pw=\"s3cret\"/>");
    zeltest::Mutator mutator(0x5eed44u);
    const zeltest::Bytes seedBytes(seed, seed + n);
    for (int i = 0; i < zeltest::FuzzCount(2000); ++i)
    {
        const zeltest::Bytes bytes = mutator.Mutate(seedBytes);
        mDir.Write(i % 2 ? "data.dat" : "datec.dat", bytes);
        LoginStore_Load();
        RegionStore_Load();
        EXPECT_LE(gOnlineStore.savedUser.Length(), kStoreKeyLength);
        EXPECT_LE(gOnlineStore.gameUrl.Length(), kStoreKeyLength);
    }
}
