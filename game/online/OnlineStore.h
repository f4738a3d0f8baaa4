#pragma once
// The two small files the online side keeps in the write root: the region chosen in the region picker
// ("/datec.dat": its game page and API addresses) and the saved online login ("/data.dat": user and
// password). Each holds a one-element XML document passed through StoreScramble, byte for byte, with no
// terminating zero. The web pages save them ("setRegion", "persistLogin", "logout"), the lobby loads the
// region on entering, and the web host reads gOnlineStore. Main thread only.
//
// The scramble only keeps the text from being read at a glance: the key is a setting with a built-in
// default, so anybody who can read the file and knows the program can recover the password from it. The
// files are made readable by their owner alone, which is what actually protects them. Neither the stored
// texts nor the key are ever logged.

#include "engine/core/Str.h"

namespace Zek
{
class CXmlNode;
}

// The stores' key: 256 ASCII letters. Byte j of a text is combined with letter j.
constexpr int kStoreKeyLength = 256;

// out[j] := in[j] + key[j] (adding) or in[j] - key[j] (removing), in 8-bit wrap-around arithmetic, for every
// byte before the input's terminating zero, then out[length] := 0; returns the length. The caller's out has
// room for the input's length plus one. Texts longer than the key are not scrambled: 0 and out empty.
int StoreScramble(bool add, unsigned char* out, const char* in);
// The same over a counted run of bytes, which may hold a scrambled zero; out[length] := 0. -1 (out empty)
// when the run is longer than the key.
int StoreScrambleBytes(bool add, unsigned char* out, const unsigned char* in, int length);

// The setting "OnlineStoreKey" of the settings root: exactly 256 ASCII letters, else the built-in key (with
// a warning). Written back only when it is not the built-in key.
void OnlineStoreSettings_Read(const Zek::CXmlNode* root);
void OnlineStoreSettings_Write(Zek::CXmlNode* root);
// The key in use (for tests); SetKey takes a text of 256 ASCII letters, false (key unchanged) otherwise.
const char* OnlineStore_GetKey();
bool OnlineStore_SetKey(const char* key);
const char* OnlineStore_DefaultKey();

struct COnlineStore
{
    Zek::CStr gameUrl;           // the region's game page address
    Zek::CStr apiUrl;            // the region's API address
    bool regionChanged = false;  // set by a save: the lobby moves to the new region at its next Update
    Zek::CStr savedUser;
    Zek::CStr savedPassword;
};

extern COnlineStore gOnlineStore;

// Region: clears the three region fields, then reads "gameurl" and "apiurl" of the file's root element
// (any name) when the file reads and parses; both are kept as the trust judge rebuilds them (UrlTrust.h),
// and a region with an address the judge refuses is not used.
void RegionStore_Load();
// Sets the two addresses, writes the file and sets regionChanged (whether or not the file could be written,
// which is logged). True only when the file holds the region: the page is never told a save went through that
// did not.
bool RegionStore_Save(const char* gameUrl, const char* apiUrl);
// Login: reads "user" and "pw" of the file's root element; the fields stay as they were when the file is
// missing or does not parse.
void LoginStore_Load();
// Writes the file, then sets the two fields (the login holds for this run whether or not the file could be
// written). A logout saves an empty user and password. True only when the file holds the login.
bool LoginStore_Save(const char* user, const char* password);
// The password the file holds is masked in every log from the game's start, before anything reads it into
// the fields (a page may log it whenever it likes); the fields are left as they are.
void LoginStore_HoldSaved();
//
// The saved password is masked in every log while the file or the fields hold it (engine/core/Secrets.h); a
// password the registry has no room to mask is neither loaded nor saved (a log line says so).
