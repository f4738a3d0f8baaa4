/*
 * Receives shots from a phone app over TCP and tells the app when to expect the next one. One
 * thread broadcasts the game's address, a second owns the listening socket and all connections,
 * and Update runs the conversation on the main thread. Bytes pass through Service, the
 * connection's JSON stream and HandleMessage, whose handlers queue shots and raise flags. Update
 * takes those flags with exchange, steps its state machine and answers through Send. The main
 * thread reaches the app only by mClientSocket under mSocketLock, while mClient and mWaiting
 * belong to the server thread.
 */
#include "game/shotinput/DataProvider_Kormlund.h"

#include "engine/core/ExitStops.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Units.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/ShotInputHost.h"
#include "game/shotinput/ShotInputSettings.h"
#include "game/shotinput/ShotNet.h"

#include <cjson/cJSON.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

CConsoleVar ivask_debug("ivask_debug", false);

// Seconds a new connection has to show the session key before PollStep closes it.
float CDataProvider_Kormlund::sHandshakeSeconds = 5.0f;
// Seconds an incomplete message may stay buffered before it is thrown away.
float CDataProvider_Kormlund::sFragmentSeconds = 2.0f;

namespace
{
// Seconds Update stays in the delay state before it sends an Arm.
constexpr float kArmDelay = 0.2f;
const char* const kRedacted = "<redacted>";

// A steady clock, so that setting the computer's time neither shortens nor stretches the deadlines
// built on it.
double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sleeps in short steps so that a stop request is seen quickly.
void SleepWhile(const std::atomic<bool>& running, int milliseconds)
{
    // The last step is cut to what is left: 50 ms is slept as 20, 20 and 10.
    for (int slept = 0; slept < milliseconds && running.load(); slept += 20)
        SleepMs(milliseconds - slept < 20 ? milliseconds - slept : 20);
}

// Writes a JSON tree in the form the app reads: a name, a colon and a blank, members separated by a
// comma and a blank, no line breaks. Every leaf is printed (and strings escaped) by cJSON.
void WriteJson(const cJSON* item, Zek::CStrL& out)
{
    // Objects and arrays recurse here and everything else is printed below. {"a":1,"b":[2,3]}
    // comes out as {"a": 1, "b": [2, 3]}.
    if (cJSON_IsObject(item) || cJSON_IsArray(item))
    {
        const bool object = cJSON_IsObject(item);
        out += object ? "{" : "[";
        for (const cJSON* child = item->child; child; child = child->next)
        {
            if (child != item->child)
                out += ", ";
            if (object)
            {
                // The name goes through a temporary cJSON string so that quotes and control
                // characters in it are escaped as they are in values.
                cJSON* name = cJSON_CreateString(child->string ? child->string : "");
                char* printed = cJSON_PrintUnformatted(name);
                // cJSON returns null when memory runs out. An empty name keeps the text well
                // formed.
                out += printed ? printed : "\"\"";
                cJSON_free(printed);
                cJSON_Delete(name);
                out += ": ";
            }
            WriteJson(child, out);
        }
        out += object ? "}" : "]";
        return;
    }
    char* printed = cJSON_PrintUnformatted(item);
    out += printed ? printed : "null";
    cJSON_free(printed);
}

// Replaces the value of every member named "Secret_key" (any case) with a placeholder.
void RedactKeys(cJSON* item)
{
    for (cJSON* child = item ? item->child : nullptr; child;)
    {
        // Fetched first, because replacing the child deletes it along with its link to the next
        // one.
        cJSON* next = child->next;
        if (child->string && strcasecmp(child->string, "Secret_key") == 0)
        {
            cJSON* placeholder = cJSON_CreateString(kRedacted);
            // The member keeps its name: it moves over to the placeholder.
            placeholder->string = child->string;
            // Cleared so that deleting the old child does not free the name, which the placeholder
            // now owns.
            child->string = nullptr;
            cJSON_ReplaceItemViaPointer(item, child, placeholder);
        }
        else
        {
            // Goes down into nested objects and arrays, so a key at any depth is replaced.
            RedactKeys(child);
        }
        child = next;
    }
}

// The text of a received message as it may be shown or logged: the parsed tree, key redacted.
Zek::CStrL RedactedText(const cJSON* tree)
{
    // A copy is redacted because the handlers still need the real key in the original tree.
    cJSON* copy = cJSON_Duplicate(tree, true);
    RedactKeys(copy);
    Zek::CStrL text;
    WriteJson(copy, text);
    cJSON_Delete(copy);
    return text;
}

// True when the bytes begin with a whole message of the app (an object with a "msg_type" text): they are
// then no continuation of a fragment still buffered.
bool StartsWithMessage(const char* data, int size)
{
    // No positive length means the bytes do not open with a complete object, so there is nothing
    // to parse.
    const int length = CJsonStream::LeadingObjectLength(data, size);
    if (length <= 0)
        return false;
    cJSON* tree = cJSON_ParseWithLength(data, static_cast<size_t>(length));
    // A failed parse gives a null tree, which the cJSON lookups accept, and the result is then
    // false.
    const bool message = cJSON_IsString(cJSON_GetObjectItemCaseSensitive(tree, "msg_type"));
    cJSON_Delete(tree);
    return message;
}

// Returns an explanatory text instead of failing, such as "Key 'user_id' not found or not a
// string." Its callers only print the result.
Zek::CStr ReadText(const cJSON* object, const char* name)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (cJSON_IsString(item) && item->valuestring)
        return Zek::CStr(item->valuestring);
    Zek::CStr missing("Key '");
    missing += name;
    missing += "' not found or not a string.";
    return missing;
}

// Falls back to 0 with a line on stderr. cJSON clamps numbers beyond the range of int to the
// nearest limit.
int ReadInt(const cJSON* object, const char* name)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (cJSON_IsNumber(item))
        return item->valueint;
    std::fprintf(stderr, "Key '%s' not found or not an integer.\n", name);
    return 0;
}

// Falls back to 0 with a line on stderr. The object may be null, as when a message has no
// shot_data.
float ReadNumber(const cJSON* object, const char* name)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (cJSON_IsNumber(item))
        return static_cast<float>(item->valuedouble);
    std::fprintf(stderr, "Key '%s' not found or not a decimal.\n", name);
    return 0.0f;
}

// Leaves out untouched when the number is absent, and the return value tells a spin that was sent
// as 0 from one that was not sent.
bool ReadOptionalNumber(const cJSON* object, const char* name, float& out)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (!cJSON_IsNumber(item))
        return false;
    out = static_cast<float>(item->valuedouble);
    return true;
}

// True for an optional minus and one or more digits: such a game id goes out as the number it is.
bool IsPlainInteger(const char* text)
{
    // "-12" passes; "-", "+5", "1.5" and an empty text do not.
    if (*text == '-')
        ++text;
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// The game id goes out unquoted when it is a number, as the app expects; any other text as a JSON
// string and an empty id as null, so the message is always valid JSON.
cJSON* GameIdValue(const Zek::CStr& gameId)
{
    if (gameId.IsEmpty())
        return cJSON_CreateNull();
    // Raw text is printed as it stands, so an id with more digits than a double can hold keeps all
    // of them.
    if (IsPlainInteger(gameId.GetBuffer()))
        return cJSON_CreateRaw(gameId.GetBuffer());
    return cJSON_CreateString(gameId.GetBuffer());
}

// True for a key in the form the app sends: 36 characters, hexadecimal digits in groups of 8-4-4-4-12
// joined by hyphens.
bool IsSessionKeyForm(const Zek::CStr& key)
{
    // Checked first, since the loop below indexes all 36 characters.
    if (key.Length() != 36)
        return false;
    for (int i = 0; i < 36; ++i)
    {
        const char c = key[i];
        // The positions follow from the group lengths: 8, then 8+1+4 = 13, 13+1+4 = 18 and 18+1+4
        // = 23.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (hyphen ? c != '-' : !hex)
            return false;
    }
    return true;
}

// Replaces the last part of the address by 255: a.b.c.d becomes a.b.c.255. This assumes that the
// first three parts name the network. A text without a dot gives an empty result.
Zek::CStr BroadcastAddressOf(const Zek::CStr& local)
{
    const int dot = [&]
    {
        for (int i = local.Length() - 1; i >= 0; --i)
            if (local[i] == '.')
                return i;
        return -1;
    }();
    if (dot < 0)
        return Zek::CStr();
    Zek::CStr address;
    address.Assign(local.GetBuffer(), dot + 1);
    address += "255";
    return address;
}
}  // namespace

const char* const kKormlundNoNetworkText = "No network is up";
const char* const kKormlundCannotListenText = "Cannot listen on ";

// Maps the game's club index to the id sent in an Arm. Several ranges share one id, while 14 to 19
// map one to one onto 4 to 9, so 17 becomes 7. An index outside the listed cases gives -1.
int Kormlund_AppClubId(int clubIndex)
{
    if (clubIndex == 0)
        return 1;
    if (clubIndex >= 1 && clubIndex <= 10)
        return 2;
    if (clubIndex >= 11 && clubIndex <= 13)
        return 3;
    if (clubIndex >= 14 && clubIndex <= 19)
        return clubIndex - 10;
    if (clubIndex >= 20 && clubIndex <= 23)
        return 10;
    if (clubIndex == kClubPutter)
        return 0;
    return -1;
}

// May follow an explicit DeInit; the joinable checks there let it run twice.
CDataProvider_Kormlund::~CDataProvider_Kormlund()
{
    DeInit();
}

bool CDataProvider_Kormlund::Init()
{
    mLocalAddress = gShotInputSettings.KormlundAddress;
    // An empty setting asks for a search of the local adapters, and an empty result of that search
    // means there is no network.
    if (mLocalAddress.IsEmpty())
        mLocalAddress = Net_FindLocalAddress();
    mPort = gShotInputSettings.KormlundPort;
    mAnnouncement = "Server available at ";
    mAnnouncement += mLocalAddress;
    mAnnouncement += ":";
    mAnnouncement.AppendInt(mPort);
    mNoNetwork = mLocalAddress.IsEmpty();
    mListenFailed = false;
    // Start-up goes on without a network: the threads run and GetFaultText tells the player what
    // is wrong.
    if (mNoNetwork)
        gLog.Warning("Smartphone app: no network is up (no adapter that is up has a private IPv4 address, and "
                     "\"KormlundAddress\" is empty), so no phone can reach the game: join the phone's network and "
                     "start the game again");

    // The key itself is never written anywhere: only that it cannot be the app's.
    if (!IsSessionKeyForm(gShotInputSettings.KormlundSessionKey))
        gLog.Warning("Setting 'KormlundSessionKey' is not a key of 36 characters (hexadecimal digits in groups of "
                     "8-4-4-4-12, joined by hyphens), the form the app sends: no session can open");

    // Must be true before the threads start, because their loops end as soon as they see it false.
    mRunning = true;
    mInitialized = true;
    // The server thread reads this copy, so it is set before that thread exists.
    mDebug = ivask_debug.GetBool();
    {
        std::lock_guard<std::mutex> lock(mServerStartLock);
        // Reset for a repeated Init; otherwise the new broadcast thread would not wait for the new
        // listening socket.
        mServerStarted = false;
    }
    StartBroadcast();
    mServerThread = std::thread(&CDataProvider_Kormlund::ServerThread, this, mPort);
    // Both threads read the settings and write the provider's log: a program that ends without DeInit ends
    // them before those go.
    Zek::ExitStop_Keep(this, [](void* provider) { static_cast<CDataProvider_Kormlund*>(provider)->DeInit(); });
    OpenProviderLog("Kormlund");
    if (mNoNetwork)
        gProviderLog.WriteLine("No network is up: no phone can reach the game");
    TweakTable_ReadFoam(mFoamFactors);
    return true;
}

void CDataProvider_Kormlund::DeInit()
{
    {
        std::lock_guard<std::mutex> lock(mServerStartLock);
        // Cleared under the lock that the broadcast thread waits with. Otherwise the thread could
        // test its condition, miss the notification and sleep on, and the join below would never
        // return.
        mRunning = false;
    }
    mServerStartChanged.notify_all();
    if (mBroadcastThread.joinable())
        mBroadcastThread.join();
    // The server thread closes its client, the waiting connections and the listening socket itself
    // before it ends.
    if (mServerThread.joinable())
        mServerThread.join();
    // Removed only after both joins, so the exit handler stays in place for as long as a thread
    // may be running.
    Zek::ExitStop_Forget(this);
    std::lock_guard<std::mutex> lock(mSocketLock);
    Net_Close(mClientSocket);
    mClientSocket = -1;
}

void CDataProvider_Kormlund::StartBroadcast()
{
    // Assigning to a std::thread that is still joinable ends the program, so a finished thread has
    // to be joined before a new one takes its place.
    if (mBroadcastThread.joinable())
        mBroadcastThread.join();  // it has left its loop already (not alive)
    // Set here and not by the new thread, so that Update cannot find it false and start a second
    // one before the first has run.
    mBroadcastThreadAlive = true;
    mBroadcastThread = std::thread(&CDataProvider_Kormlund::BroadcastThread, this, mAnnouncement, 1.0f);
}

void CDataProvider_Kormlund::BroadcastThread(Zek::CStrL text, float interval)
{
    Zek::CStrL error;
    const int fd = Net_OpenBroadcastSocket(error);
    if (fd < 0)
    {
        std::fprintf(stderr, "%s\n", error.GetBuffer());
        // With this cleared, Update starts a new broadcast thread the next time a client is lost.
        mBroadcastThreadAlive = false;
        return;
    }
    Zek::CStr target = gShotInputSettings.KormlundBroadcastAddress;
    // An explicit target in the settings wins over the one derived from the local address.
    if (target.IsEmpty())
        target = BroadcastAddressOf(mLocalAddress);
    const int port = gShotInputSettings.KormlundBroadcastPort;
    {
        std::unique_lock<std::mutex> lock(mServerStartLock);
        // Holds the first announcement back until the server thread has tried to listen, so a
        // phone that answers at once finds the port open. The test of mRunning lets DeInit end the
        // wait.
        mServerStartChanged.wait(lock, [&] { return mServerStarted || !mRunning; });
    }

    // Update leaves its first state when it sees this flag, and GetStatusText uses it to choose
    // its text.
    mBroadcasting = true;
    while (mRunning && mBroadcastEnabled)
    {
        if (Net_SendDatagram(fd, target.GetBuffer(), port, text.GetBuffer(), text.Length()))
            std::printf("Broadcast message sent: %s\n", text.GetBuffer());
        std::fflush(stdout);
        // An interval of 1.0 gives 1000 ms. The sleep watches only mRunning, so after Update turns
        // the broadcast off the thread may linger for up to one interval.
        SleepWhile(mRunning, static_cast<int>(interval * 1000.0f));
    }
    mBroadcasting = false;
    std::printf("Broadcasting stopped.\n");
    Net_Close(fd);
    // Written as the last act, because StartBroadcast may join this thread once the flag is false.
    mBroadcastThreadAlive = false;
}

void CDataProvider_Kormlund::ServerThread(int port)
{
    Zek::CStrL error;
    const int listenSocket = Net_Listen(mLocalAddress.GetBuffer(), port, error);
    if (listenSocket < 0)
    {
        std::fprintf(stderr, "%s\n", error.GetBuffer());
        // Without a network Init has said so already.
        if (!mNoNetwork)
            gLog.Warning("Smartphone app: cannot listen on %s:%d (%s), so no phone can connect: is another "
                         "program using the port (\"KormlundPort\"), or is \"KormlundAddress\" not an address of "
                         "this computer?",
                         mLocalAddress.GetBuffer(), port, error.GetBuffer());
        // Set before the broadcast thread is released.
        mListenFailed = true;
        // The announcement still goes out, naming an address nobody can reach.
        OnServerStarted();
        return;
    }
    std::printf("Server is running on IP: %s and port %d\n", mLocalAddress.GetBuffer(), port);
    std::printf("TCP Server is listening on port %d\n", port);
    std::fflush(stdout);
    OnServerStarted();
    // Each step waits on the sockets itself (at most 100 ms), so what arrives is read at once.
    while (mRunning)
        PollStep(listenSocket);
    // Connections are closed on the thread that owns them, after the last PollStep.
    CloseClient(nullptr);
    // Closing from the back means no element of the vector has to move.
    while (!mWaiting.empty())
        CloseWaiting(mWaiting.size() - 1, nullptr);
    Net_Close(listenSocket);
}

// Also called when listening failed, since the broadcast thread would otherwise wait until DeInit.
void CDataProvider_Kormlund::OnServerStarted()
{
    {
        std::lock_guard<std::mutex> lock(mServerStartLock);
        mServerStarted = true;
    }
    mServerStartChanged.notify_all();
}

// One round of the server: wait, read, accept, then check deadlines. Slot 0 is the listening
// socket, slot 1 the app and slot i + 2 the waiting connection i.
void CDataProvider_Kormlund::PollStep(int listenSocket)
{
    std::vector<int> sockets;
    sockets.push_back(listenSocket);
    // Added even when it is -1, so that the waiting connections begin at slot 2 in either case.
    sockets.push_back(mClient.socket);
    for (const Connection& waiting : mWaiting)
        sockets.push_back(waiting.socket);
    // A plain array, because std::vector<bool> packs its bits and has no bool pointer to hand out.
    std::unique_ptr<bool[]> readable(new bool[sockets.size()]);
    Net_WaitReadable(sockets.data(), readable.get(), static_cast<int>(sockets.size()), 100);

    // The app's connection first, then the waiting ones, then whoever is new.
    if (readable[1] && mClient.socket >= 0)
    {
        const ReadOutcome outcome = Service(mClient, true);
        if (outcome == ReadOutcome::Closed)
            CloseClient("Client disconnected.");
        else if (outcome == ReadOutcome::Failed)
            CloseClient("Client lost.");
    }
    // Runs backwards because Promote and CloseWaiting erase the element: those still to be visited
    // have lower indexes and keep their places.
    for (size_t i = mWaiting.size(); i > 0; --i)
    {
        const size_t index = i - 1;
        const size_t slot = index + 2;
        // The slots describe the list as it was before the wait. Comparing sockets makes sure the
        // readable flag belongs to this connection.
        if (slot >= sockets.size() || !readable[slot] || mWaiting[index].socket != sockets[slot])
            continue;
        const ReadOutcome outcome = Service(mWaiting[index], false);
        if (outcome == ReadOutcome::Session)
            Promote(index);
        else if (outcome != ReadOutcome::Open)
            CloseWaiting(index, nullptr);
    }
    // Accepted last, since newcomers have no slot in this round; AcceptConnections reads from them
    // itself.
    if (readable[0])
        AcceptConnections(listenSocket);

    // Deadlines: the key in time, and the rest of a message in time.
    const double now = SteadySeconds();
    for (size_t i = mWaiting.size(); i > 0; --i)
    {
        // With the preset of 5 seconds, a connection that has shown no key is closed in the first
        // round after that time.
        if (now - mWaiting[i - 1].connectedAt > static_cast<double>(sHandshakeSeconds))
            CloseWaiting(i - 1, nullptr);
    }
    if (mClient.socket >= 0)
    {
        // Tests everHadSession and not hasSession: an app that ended its session may stay
        // connected and open another later.
        if (!mClient.everHadSession && now - mClient.connectedAt > static_cast<double>(sHandshakeSeconds))
            CloseClient("Client closed: no session key in time.");
        else
            DropStaleFragment(mClient, now, false);
    }
    std::fflush(stdout);
}

// Takes new connections until none is queued. The first one becomes the client if there is none,
// and later ones wait in mWaiting.
void CDataProvider_Kormlund::AcceptConnections(int listenSocket)
{
    // A flood is taken off the queue at once, so the real app queued behind it gets in within the step.
    for (int accepted = 0; accepted < 1024; ++accepted)
    {
        const int socket = Net_Accept(listenSocket);
        if (socket < 0)
            return;
        Connection connection;
        connection.socket = socket;
        connection.connectedAt = SteadySeconds();
        // With no client to protect, the newcomer gets the place before it shows a key. PollStep
        // removes it if the key does not come in time.
        if (mClient.socket < 0)
        {
            std::printf("Client connected!\n");
            {
                std::lock_guard<std::mutex> lock(mSocketLock);
                // Sends from the main thread go to this copy, so it changes only under the lock.
                mClientSocket = socket;
            }
            mClient = std::move(connection);
            mClientConnected = true;
            // Read right away, because the app may have sent its key together with the connection.
            const ReadOutcome outcome = Service(mClient, true);
            if (outcome == ReadOutcome::Closed)
                CloseClient("Client disconnected.");
            else if (outcome == ReadOutcome::Failed)
                CloseClient("Client lost.");
            continue;
        }
        // The app stays until the newcomer has shown the key, which a real app sends right away.
        mWaiting.push_back(std::move(connection));
        const ReadOutcome outcome = Service(mWaiting.back(), false);
        if (outcome == ReadOutcome::Session)
            Promote(mWaiting.size() - 1);
        else if (outcome != ReadOutcome::Open)
            CloseWaiting(mWaiting.size() - 1, nullptr);
        // New connections are appended, so index 0 is the oldest. Dropping that one leaves room
        // for a real app that has just arrived.
        if (mWaiting.size() > static_cast<size_t>(kMaxWaitingConnections))
            CloseWaiting(0, nullptr);
    }
}

// Reads what has arrived and passes it on. Session is returned only for a waiting connection that
// has just shown the right key; its remaining messages stay in the stream for Promote.
CDataProvider_Kormlund::ReadOutcome CDataProvider_Kormlund::Service(Connection& connection, bool isClient)
{
    // Four buffers of 64 KB allow about 256 KB per call. Data beyond that stays in the socket and
    // makes it readable in the next round.
    char buffer[64 * 1024];
    // A few buffers per step: one busy sender cannot hold the thread from the others.
    for (int total = 0; total < 4 * static_cast<int>(sizeof(buffer));)
    {
        const int n = Net_Receive(connection.socket, buffer, sizeof(buffer));
        if (n == NET_RECEIVE_NOTHING)
            return ReadOutcome::Open;
        if (n == NET_RECEIVE_CLOSED)
            return ReadOutcome::Closed;
        if (n < 0)
            return ReadOutcome::Failed;
        // Must come before Feed. If a cut-off message is buffered and the new bytes open with a
        // whole one, joining the two would spoil the good message as well.
        DropStaleFragment(connection, SteadySeconds(), StartsWithMessage(buffer, n));
        connection.stream.Feed(buffer, n);
        total += n;
        if (HandleMessages(connection, isClient))
            return ReadOutcome::Session;
    }
    return ReadOutcome::Open;
}

// Throws away a buffered partial message when it has waited too long or when a whole message
// follows it. fragmentSince is -1 while nothing is being timed.
void CDataProvider_Kormlund::DropStaleFragment(Connection& connection, double now, bool wholeMessageFollows)
{
    if (connection.stream.Pending() == 0)
    {
        connection.fragmentSince = -1.0;
        return;
    }
    // The test for 0 or more skips a timer that is not running, since -1 would otherwise look like
    // a very old fragment.
    const bool late =
        connection.fragmentSince >= 0.0 && now - connection.fragmentSince > static_cast<double>(sFragmentSeconds);
    if (!late && !wholeMessageFollows)
        return;
    const int dropped = connection.stream.DropPending();
    connection.fragmentSince = -1.0;
    std::fprintf(stderr, "Error: Invalid JSON format. (%d bytes dropped)\n", dropped);
}

// Handles each complete message in the stream. A waiting connection stops at the message that
// opens its session, because what follows has to be handled as the client's.
bool CDataProvider_Kormlund::HandleMessages(Connection& connection, bool isClient)
{
    bool opened = false;
    Zek::CStrL message;
    while (!opened && connection.stream.Next(message))
        opened = HandleMessage(connection, message, isClient) && !isClient;
    // Reports bytes that the stream itself skipped as not being JSON.
    if (const int dropped = connection.stream.TakeDroppedBytes())
        std::fprintf(stderr, "Error: Invalid JSON format. (%d bytes dropped)\n", dropped);
    if (connection.stream.Pending() == 0)
        connection.fragmentSince = -1.0;
    else if (connection.fragmentSince < 0.0)
        connection.fragmentSince = SteadySeconds();
    // Stays false for the client, whose accepted key needs no promotion.
    return opened;
}

// Erasing shifts the later elements, so indexes and references into mWaiting taken before the call
// no longer hold.
void CDataProvider_Kormlund::CloseWaiting(size_t index, const char* reason)
{
    Net_Close(mWaiting[index].socket);
    mWaiting.erase(mWaiting.begin() + static_cast<std::ptrdiff_t>(index));
    if (reason)
        std::printf("%s\n", reason);
}

// Makes a waiting connection the app's connection after its key was accepted, closing the earlier
// one if there is one.
void CDataProvider_Kormlund::Promote(size_t index)
{
    // Moved out before the erase, which destroys the element. The stream moves along with any
    // messages still unread.
    Connection connection = std::move(mWaiting[index]);
    mWaiting.erase(mWaiting.begin() + static_cast<std::ptrdiff_t>(index));
    // HandleMessage sets these flags only for the client, so a promoted connection gets them here.
    connection.hasSession = true;
    connection.everHadSession = true;
    bool replaced = false;
    {
        // Closing the old socket and storing the new one under one lock keeps Send from using a
        // closed socket in between.
        std::lock_guard<std::mutex> lock(mSocketLock);
        if (mClientSocket >= 0)
        {
            Net_Close(mClientSocket);
            replaced = true;
        }
        mClientSocket = connection.socket;
    }
    mClient = std::move(connection);
    std::printf("Client connected!\n");
    gProviderLog.WriteLine("A new connection sent the session key and replaces the earlier one");
    mWaitingLogLines = 0;
    mClientConnected = true;
    mSessionAccepted = true;
    if (replaced)
        mClientLost = true;  // the conversation starts again with the new app
    // What it sent after the key is the app's now.
    HandleMessages(mClient, true);
}

// Closes the app's connection and tells Update through mClientLost. Without a client it does
// nothing, so no loss is signalled twice.
void CDataProvider_Kormlund::CloseClient(const char* reason)
{
    {
        std::lock_guard<std::mutex> lock(mSocketLock);
        if (mClientSocket < 0)
            return;
        Net_Close(mClientSocket);
        mClientSocket = -1;
    }
    if (reason)
        std::printf("%s\n", reason);
    // Resetting the whole connection also discards its partial message, so the next client starts
    // with an empty stream.
    mClient = Connection();
    mSessionAccepted = false;
    mClientLost = true;
}

// Logs for connections that have not shown the key. The counter is reset whenever a session opens.
void CDataProvider_Kormlund::LogWaiting(const char* format, ...)
{
    // Strangers must not fill the provider log: a few lines until the next session opens.
    constexpr int kMaxLines = 16;
    if (mWaitingLogLines > kMaxLines)
        return;
    // Calls with the counter at 0 to 15 are logged. At 16 the closing notice is written, and from
    // 17 on the check above returns.
    if (mWaitingLogLines++ == kMaxLines)
    {
        gProviderLog.WriteLine("Further messages from connections without a session are not logged");
        return;
    }
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    gProviderLog.WriteLine(line);
}

void CDataProvider_Kormlund::QueueDebugText(const char* title, const Zek::CStringBase& text)
{
    if (!mDebug)
        return;
    std::lock_guard<std::mutex> lock(mDebugLock);
    // Title and text are added under one lock, so Update takes both or neither.
    mDebugTexts.Add(Zek::CStrL(title));
    mDebugTexts.Add(Zek::CStrL(text));
}

// Parses one message and passes it to its handler. Returns true only for a StartSession with the
// right key.
bool CDataProvider_Kormlund::HandleMessage(Connection& connection, const Zek::CStrL& text, bool isClient)
{
    cJSON* tree = cJSON_ParseWithLength(text.GetBuffer(), static_cast<size_t>(text.Length()));
    if (!tree)
    {
        std::fprintf(stderr, "Error: Invalid JSON format.\n");
        // The text itself is not logged: unparsed, a key inside it could not be redacted.
        if (isClient)
        {
            gProviderLog.WriteLine("Received:");
            gProviderLog.Printf("<not JSON, %d bytes>\n", text.Length());
        }
        else
        {
            LogWaiting("Received from a connection without a session: <not JSON, %d bytes>", text.Length());
        }
        return false;
    }
    // The log, the console and the debug texts all show this redacted text, never the received
    // one.
    const Zek::CStrL shown = RedactedText(tree);
    std::printf("Received from client: %s\n", shown.GetBuffer());
    if (isClient)
    {
        gProviderLog.WriteLine("Received:");
        gProviderLog.WriteLine(shown.GetBuffer());
    }

    bool opened = false;
    const cJSON* type = cJSON_GetObjectItemCaseSensitive(tree, "msg_type");
    const cJSON* data = cJSON_GetObjectItemCaseSensitive(tree, "data");
    // Type and data are checked before any handler runs, so the handlers can rely on data being an
    // object.
    if (!cJSON_IsString(type) || !type->valuestring)
        std::fprintf(stderr, "Error: msg_type not found or not a string.\n");
    else if (!cJSON_IsObject(data))
        std::fprintf(stderr, "Error: data not found or not an object.\n");
    else if (std::strcmp(type->valuestring, "StartSession") == 0)
    {
        // The answer is not sent from here: Update sends it when it sees mSessionAccepted.
        opened = OnStartSession(data);
        if (isClient)
        {
            // A wrong key on a running session ends that session; everHadSession stays true, so
            // the key deadline does not apply again.
            connection.hasSession = opened;
            connection.everHadSession = connection.everHadSession || opened;
            mSessionAccepted = opened;
            if (opened)
                mWaitingLogLines = 0;
            else
                gProviderLog.WriteLine("Start Session refused: wrong key");
        }
        else if (!opened)
        {
            LogWaiting("Start Session refused: wrong key (a connection waiting beside the app)");
        }
    }
    else if (!connection.hasSession)
    {
        // Until the app has shown the key on this connection, nothing else it sends is taken.
        std::fprintf(stderr, "Error: %s refused, no session.\n", type->valuestring);
        if (isClient)
            gProviderLog.Printf("Refused %s: no session on this connection\n", type->valuestring);
        else
            LogWaiting("Refused %.64s: no session on this connection", type->valuestring);
    }
    else if (std::strcmp(type->valuestring, "ShotDetected") == 0)
        OnShotDetected(data);
    else if (std::strcmp(type->valuestring, "EndSession") == 0)
    {
        // The connection stays open, but its messages are refused until it sends another
        // StartSession. A waiting connection never gets here, as hasSession is false until it is
        // promoted.
        connection.hasSession = false;
        mSessionAccepted = false;
        mSessionEnded = true;
    }
    else if (std::strcmp(type->valuestring, "ShotStatus") == 0)
        OnShotStatus(data);
    else
        std::fprintf(stderr, "Error: Unknown msg_type.\n");

    if (isClient)
        QueueDebugText("#### RECEIVED", shown);
    cJSON_Delete(tree);
    return opened;
}

// Compares the key in the message with the setting and changes no state; HandleMessage acts on the
// result.
bool CDataProvider_Kormlund::OnStartSession(const cJSON* data)
{
    const Zek::CStr device = ReadText(data, "device_name");
    const Zek::CStr user = ReadText(data, "user_id");
    const cJSON* keyItem = cJSON_GetObjectItemCaseSensitive(data, "Secret_key");
    // Null when the member is absent or not a string, which the comparison below treats as a
    // refusal.
    const char* key = (cJSON_IsString(keyItem) && keyItem->valuestring) ? keyItem->valuestring : nullptr;
    std::printf("Start Session:\n");
    std::printf("Device Name: %s, User ID: %s, Secret Key: %s\n", device.GetBuffer(), user.GetBuffer(), kRedacted);

    const Zek::CStr& expected = gShotInputSettings.KormlundSessionKey;
    // An empty setting matches no key, so a session cannot open until one is configured.
    return key && !expected.IsEmpty() && expected == key;
}

// Converts the app's units, applies the foam ball factor and queues the shot. This runs on the
// server thread.
void CDataProvider_Kormlund::OnShotDetected(const cJSON* data)
{
    const int timestamp = ReadInt(data, "timestamp");
    const cJSON* shot = cJSON_GetObjectItemCaseSensitive(data, "shot_data");
    // The app sends km/h: 180 becomes 50 m/s.
    float ballSpeed = ReadNumber(shot, "ball_speed") * kKmhToMetresPerSecond;
    const float launchAngle = ReadNumber(shot, "launch_angle");
    const float azimuth = ReadNumber(shot, "launch_direction");
    float backSpin = 0.0f;
    float sideSpin = 0.0f;
    // An absent spin leaves the 0 set above, and the result says whether it was sent.
    const bool hasBack = ReadOptionalNumber(shot, "back_spin", backSpin);
    const bool hasSide = ReadOptionalNumber(shot, "side_spin", sideSpin);

    std::printf("Shot Detected:\n");
    std::printf("Timestamp: %d\n", timestamp);
    std::printf("Ball Speed: %.2f m/s, Launch Angle: %.2f, Launch Direction: %.2f\n", static_cast<double>(ballSpeed),
                static_cast<double>(launchAngle), static_cast<double>(azimuth));
    if (hasBack)
        std::printf("Back Spin: %.2f\n", static_cast<double>(backSpin));
    else
        std::printf("Back Spin: Not available\n");
    if (hasSide)
        std::printf("Side Spin: %.2f\n", static_cast<double>(sideSpin));
    else
        std::printf("Side Spin: Not available\n");

    if (mFoamBall)
    {
        // Read once, so the index that is checked is also the one used, even if SetParam changes
        // the club meanwhile.
        const int club = mClubIndex;
        if (ClubTable_IsValidIndex(club))
            ballSpeed *= mFoamFactors[club];
    }
    // One flag covers both spins, so a single missing value marks the pair as estimated.
    QueueShot(ballSpeed, launchAngle, azimuth, backSpin, sideSpin, !hasBack || !hasSide);
}

// Builds the record for received shots and for TestShot. The app sends no club speed, so it is
// derived from the ball speed: 50 / 1.45 is about 34.5.
void CDataProvider_Kormlund::QueueShot(float ballSpeed, float launchAngle, float azimuth, float backSpin,
                                       float sideSpin, bool spinEstimated)
{
    CShotData* record = new CShotData();
    record->valid = 1;
    record->launch.ballSpeed = ballSpeed;
    record->launch.clubSpeed = ballSpeed / 1.45f;
    record->launch.launchAngle = launchAngle;
    record->launch.azimuth = azimuth;
    record->launch.backSpin = backSpin;
    record->launch.sideSpin = sideSpin;
    // A spin the app did not send is shown as not measured.
    record->launch.spinEstimated = spinEstimated ? 1 : 0;
    // The flag is raised only if the record was taken, so Update does not answer a shot that the
    // queue refused.
    if (ReplaceShot(record))
        mShotReceived = true;
}

// Turns the app's status number into a provider status. Only 1 means ready; every other number,
// unknown ones included, is pushed as no ball.
void CDataProvider_Kormlund::OnShotStatus(const cJSON* data)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(data, "shot_status");
    if (!cJSON_IsNumber(item))
    {
        std::printf("Shot Status not found or invalid\n");
        // Without a number nothing is pushed and the last status stands.
        return;
    }
    const int status = item->valueint;
    LocalDateTime now;
    GetLocalDateTime(now);
    Zek::CStrL line;
    line.Format("%02d:%02d:%02d ", now.hour, now.minute, now.second);
    int code = PROVIDER_STATUS_NO_BALL;
    if (status == 1)
    {
        line += "Shot Status: Ready";
        code = PROVIDER_STATUS_READY;
        std::printf("Shot Status: Ready\n");
    }
    else if (status == 2)
    {
        line += "Shot Status: Error";
        std::printf("Shot Status: Error\n");
    }
    else if (status == 0)
    {
        line += "Shot Status: Zero";
        std::printf("Unknown Shot Status: %d\n", status);
    }
    gProviderLog.WriteLine(line.GetBuffer());
    PushStatus(code);
}

void CDataProvider_Kormlund::TestShot(float strength)
{
    QueueShot(50.0f * strength, 15.0f, 0.5f, 3000.0f, -100.0f, false);
}

bool CDataProvider_Kormlund::SetParam(const Zek::CStr& name, const Zek::CStr& value)
{
    if (name == "foamball")
    {
        if (value == "1")
            mFoamBall = true;
    }
    else if (name == "hand_right")
    {
        mRightHanded = true;
        // Raised after the new value is stored, so when Update sees the flag the value is there to
        // send.
        mSettingsChanged = true;
    }
    else if (name == "hand_left")
    {
        mRightHanded = false;
        mSettingsChanged = true;
    }
    else if (name == "club")
    {
        const int club = value.ToInt();
        // The app's id follows every index, even one that maps to -1, while the index used for the
        // foam factors keeps its last valid value.
        mAppClubId = Kormlund_AppClubId(club);
        if (ClubTable_IsValidIndex(club))
            mClubIndex = club;
        mSettingsChanged = true;
    }
    return true;
}

bool CDataProvider_Kormlund::SetFloatParam(const Zek::CStr& name, const float* value)
{
    (void)name;
    (void)value;
    return true;
}

// A fault comes first, then a connected app, then the broadcast text. While the broadcast thread
// is still running, a connected phone is not shown yet.
void CDataProvider_Kormlund::GetStatusText(Zek::CStr& text, int& a, int& b, int& c)
{
    (void)a;
    (void)b;
    (void)c;
    if (GetFaultText(text))
        return;
    bool connected;
    {
        std::lock_guard<std::mutex> lock(mSocketLock);
        connected = mClientSocket >= 0;
    }
    if (connected && !mBroadcasting)
    {
        text = "Smartphone connected";
        return;
    }
    text = "Broadcasting on ";
    const Zek::CStr prefix = BroadcastAddressOf(mLocalAddress);
    // Cuts off the final ".255": a.b.c.255 becomes a.b.c, and the text ends in "a.b.c.*".
    if (prefix.Length() > 3)
        text.Append(prefix.GetBuffer(), prefix.Length() - 4);
    text += ".*";
}

// A missing network is named before a failed listen, because the first brings about the second.
bool CDataProvider_Kormlund::GetFaultText(Zek::CStr& text)
{
    // "Broadcasting on .*" would promise a phone that finds the game, while nothing listens.
    if (mNoNetwork)
    {
        text = kKormlundNoNetworkText;
        return true;
    }
    if (mListenFailed)
    {
        text = kKormlundCannotListenText;
        text += mLocalAddress;
        text += ":";
        text.AppendInt(mPort);
        return true;
    }
    return false;
}

// Restarts the timer with every change of state, so kArmDelay is counted from the entry into the
// delay state.
void CDataProvider_Kormlund::GoTo(int state)
{
    mState = state;
    mStateTimer = 0.0f;
}

// Takes ownership of data: it becomes part of the message and is freed with it, so the caller must
// not use it afterwards.
void CDataProvider_Kormlund::Send(const char* type, cJSON* data)
{
    cJSON* message = cJSON_CreateObject();
    cJSON_AddStringToObject(message, "msg_type", type);
    cJSON_AddItemToObject(message, "data", data);
    Zek::CStrL text;
    WriteJson(message, text);
    cJSON_Delete(message);
    {
        // Held during the whole send, so the server thread cannot close or replace the socket
        // meanwhile. Without a client the message is dropped.
        std::lock_guard<std::mutex> lock(mSocketLock);
        if (mClientSocket >= 0)
            Net_Send(mClientSocket, text.GetBuffer(), text.Length());
    }
    if (ivask_debug.GetBool())
    {
        ShotInput_DebugText(10.0f, ">>>> SENT");
        ShotInput_DebugText(10.0f, "%s", text.GetBuffer());
    }
}

void CDataProvider_Kormlund::SendStartSessionResponse()
{
    cJSON* data = cJSON_CreateObject();
    cJSON_AddStringToObject(data, "message", "message");
    cJSON_AddBoolToObject(data, "arm", true);
    cJSON_AddBoolToObject(data, "status", true);
    cJSON_AddItemToObject(data, "online_game_id", GameIdValue(mOnlineGameId));
    Send("StartSessionResponse", data);
}

// Reads the club and the hand when it is called, so changes made while no Arm could be sent are
// included.
void CDataProvider_Kormlund::SendArm()
{
    cJSON* data = cJSON_CreateObject();
    cJSON_AddStringToObject(data, "message", "hello");
    cJSON_AddBoolToObject(data, "arm", true);
    cJSON_AddBoolToObject(data, "status", true);
    cJSON_AddNumberToObject(data, "club_id", mAppClubId);
    cJSON_AddStringToObject(data, "user_handedness", mRightHanded ? "RIGHT" : "LEFT");
    Send("Arm", data);
}

// Runs on the main thread: shows debug texts, handles a lost client, then an ended session, and
// last takes one step of the state machine.
void CDataProvider_Kormlund::Update(float dt)
{
    if (!mInitialized)
        return;
    // The server thread reads the console variable's copy, never the variable itself.
    mDebug = ivask_debug.GetBool();
    {
        Zek::TArray<Zek::CStrL> texts;
        {
            std::lock_guard<std::mutex> lock(mDebugLock);
            // Copied out and cleared under the lock, and shown after it is released, so the server
            // thread does not wait on the display.
            texts = mDebugTexts;
            mDebugTexts.Clear();
        }
        for (const Zek::CStrL& text : texts)
            ShotInput_DebugText(10.0f, "%s", text.GetBuffer());
    }

    mStateTimer += dt;
    Zek::CStr gameId;
    int strokeId = 0;
    const bool hasPlayer = gShotInputHost->GetCurrentPlayer(gameId, strokeId);
    // Without a current player the last known game id stays in use for the session response.
    if (hasPlayer)
        mOnlineGameId = gameId;

    // Exchange reads and clears in one step, so a loss signalled right after it is kept for the
    // next frame.
    if (mClientLost.exchange(false))
    {
        {
            std::lock_guard<std::mutex> lock(mSocketLock);
            // A replacing connection may already be there; it stays connected.
            if (mClientSocket < 0)
                mClientConnected = false;
        }
        // Whatever state the conversation was in, it starts over and the broadcast is switched
        // back on.
        GoTo(KORMLUND_STATE_WAIT_BROADCAST);
        mBroadcastEnabled = true;
        // A thread that has not yet left its loop sees mBroadcastEnabled set again and goes on, so
        // a new one is needed only if the old one has ended.
        if (!mBroadcastThreadAlive)
            StartBroadcast();
    }

    if (mSessionEnded.exchange(false))
    {
        Send("EndSession",
             []
             {
                 cJSON* data = cJSON_CreateObject();
                 cJSON_AddNumberToObject(data, "dummy", 0);
                 return data;
             }());
        PushStatus(PROVIDER_STATUS_NOT_READY);
        GoTo(KORMLUND_STATE_WAIT_SESSION);
    }

    // Both flags are taken in every frame, whatever the state. A state that does not look at them
    // lets them lapse.
    const bool settingsChanged = mSettingsChanged.exchange(false);
    const bool shotReceived = mShotReceived.exchange(false);
    // The app is armed only for a swing the game would play: an Arm while the last ball is still in play (or
    // while its shot waits in the queue to be launched) invites a swing that is not played, or that replaces
    // the one waiting. A change of club or hand meanwhile is sent with the next Arm.
    const bool shotAwaited = gShotInputHost->IsShotAwaited() && !HasQueuedShot();

    // The usual path is WAIT_BROADCAST, WAIT_CLIENT, IDLE, ARM_DELAY, ARMED, SHOT_TAKEN and back
    // to IDLE. After an EndSession it resumes from WAIT_SESSION, since the connection and the
    // client flags are still there.
    switch (mState)
    {
    case KORMLUND_STATE_WAIT_BROADCAST:
        if (mBroadcasting)
        {
            PushStatus(PROVIDER_STATUS_HIDDEN);
            GoTo(KORMLUND_STATE_WAIT_CLIENT);
        }
        break;
    case KORMLUND_STATE_WAIT_CLIENT:
        if (mSessionAccepted)
        {
            // The address need not be announced once the app has a session. The broadcast thread
            // sees this after its current sleep.
            mBroadcastEnabled = false;
            SendStartSessionResponse();
            GoTo(KORMLUND_STATE_IDLE);
            // mArmNeeded remembers that an Arm is owed until the game awaits a shot.
            mArmNeeded = true;
        }
        if (mClientConnected)
            PushStatus(PROVIDER_STATUS_SEARCHING);
        if (settingsChanged)
            mArmNeeded = true;
        break;
    case KORMLUND_STATE_WAIT_SESSION:
        if (mSessionAccepted)
        {
            mBroadcastEnabled = false;
            SendStartSessionResponse();
            GoTo(KORMLUND_STATE_IDLE);
            PushStatus(PROVIDER_STATUS_SEARCHING);
            mArmNeeded = true;
        }
        if (settingsChanged)
            mArmNeeded = true;
        break;
    case KORMLUND_STATE_IDLE:
        // A shot the app sends unasked is answered and followed by an Arm like any other.
        if (shotReceived)
        {
            GoTo(KORMLUND_STATE_SHOT_TAKEN);
            break;
        }
        if (settingsChanged)
            mArmNeeded = true;
        // Both conditions are needed: an owed Arm stays owed while the game is not ready, and this
        // check repeats in every frame.
        if (mArmNeeded && shotAwaited)
        {
            GoTo(KORMLUND_STATE_ARM_DELAY);
            mArmNeeded = false;
        }
        break;
    case KORMLUND_STATE_ARM_DELAY:
        if (shotReceived)
            GoTo(KORMLUND_STATE_SHOT_TAKEN);
        else if (!shotAwaited)
        {
            // The game moved on within the delay (a mulligan, a concession, the round left): the Arm waits.
            GoTo(KORMLUND_STATE_IDLE);
            mArmNeeded = true;
        }
        else if (mStateTimer > kArmDelay)
        {
            GoTo(KORMLUND_STATE_ARMED);
            SendArm();
        }
        break;
    case KORMLUND_STATE_ARMED:
        if (shotReceived)
            GoTo(KORMLUND_STATE_SHOT_TAKEN);
        else if (settingsChanged && shotAwaited)
            SendArm();
        else if (settingsChanged)
        {
            // The club or hand changed while no shot is awaited, so the app is armed again, with
            // the new values, once one is.
            GoTo(KORMLUND_STATE_IDLE);
            mArmNeeded = true;
        }
        break;
    case KORMLUND_STATE_SHOT_TAKEN:
        if (hasPlayer && gShotInputHost->IsOnline())
        {
            // Online the app learns the stroke's id first; the Arm for the next shot follows. An id that does not
            // come (the service named none the game can read, or the report failed) holds nothing up once the game
            // awaits the next shot and no report that could give it is on its way: the app is told the stroke has
            // none (-1) and armed, as offline.
            const bool named = strokeId != mLastAnsweredStrokeId;
            if (named || (shotAwaited && !gShotInputHost->IsStrokeIdComing()))
            {
                cJSON* data = cJSON_CreateObject();
                // With 41 answered last and a stroke id of 42, 42 is sent. If the id is still 41,
                // the app gets -1.
                cJSON_AddNumberToObject(data, "online_shot_id", named ? strokeId : -1);
                cJSON_AddBoolToObject(data, "success", true);
                Send("ShotDetectedResponse", data);
                // Remembered so that the same id is not given to the app for the next shot as
                // well.
                mLastAnsweredStrokeId = strokeId;
                GoTo(KORMLUND_STATE_IDLE);
                mArmNeeded = true;
            }
        }
        else
        {
            // Offline there is no id to wait for, so no response is sent and the next Arm follows
            // directly.
            GoTo(KORMLUND_STATE_IDLE);
            mArmNeeded = true;
        }
        break;
    default:
        break;
    }
}
