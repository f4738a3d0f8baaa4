/*
 * Keeps the three queues between a provider and the game: shot records, status codes and notes
 * about shots that were never played. A provider puts records in with ReplaceShot or AppendShot,
 * which first check their values, and the game takes them from the front with TakeShot. The queue
 * owns a record from the moment it is passed in until TakeShot hands it out. One lock guards all
 * three queues and is not recursive, so no queue operation may be called while it is held.
 */
#include "game/shotinput/DataProvider.h"

#include "engine/core/Log.h"

IDataProviderInterface* gDataProvider = nullptr;

const char* ProviderStatus_KillboxText(int code)
{
    switch (code)
    {
    case PROVIDER_STATUS_HIDDEN:
        return "";
    case PROVIDER_STATUS_NOT_READY:
        return "Device not ready";
    case PROVIDER_STATUS_NO_BALL:
        return "No ball present";
    case PROVIDER_STATUS_READY:
        return "Ready to hit";
    case PROVIDER_STATUS_SEARCHING:
        return "Searching for ball";
    default:
        return "No connection to hardware";
    }
}

// Takes no lock, so the provider's threads must have been stopped by DeInit before the object is
// deleted.
IDataProviderInterface::~IDataProviderInterface()
{
    for (CShotData* record : mShotQueue)
        delete record;
}

namespace
{
// The name of the value that makes the record no golf shot (logged), or null when it may be queued.
const char* ImplausibleValue(const CShotData& record)
{
    float value = 0.0f;
    const char* name = ShotData_FindImplausibleValue(record, &value);
    if (name)
        gLog.Warning("Shot refused: its %s (%g) is not what a golf shot can have", name, static_cast<double>(value));
    return name;
}
}  // namespace

void IDataProviderInterface::AddShotNote(const CShotData& record, int kind)
{
    // Club data alone is no shot: the player swung once, for the record it completes.
    if (record.clubDataOnly)
        return;
    // Makes room before adding: with 64 notes kept, the one at index 0 goes and the new one
    // becomes the 64th.
    if (mShotNotes.Count() >= kMaxShotNotes)
    {
        mShotNotes.RemoveAtShift(0);
        if (!mShotNoteDropLogged)
            gLog.Warning("No game takes the notes of shots not played (%d kept): the oldest are dropped",
                         kMaxShotNotes);
        mShotNoteDropLogged = true;
    }
    ShotNote note;
    note.shotId = record.shotId;
    note.kind = kind;
    mShotNotes.Add(note);
}

bool IDataProviderInterface::ReplaceShot(CShotData* record)
{
    if (!record)
        return false;
    // Checked before the lock is taken, so that writing the log line does not hold up another
    // thread.
    if (ImplausibleValue(*record))
    {
        {
            std::lock_guard<std::mutex> lock(mQueueLock);
            AddShotNote(*record, SHOTNOTE_IMPLAUSIBLE);
        }
        delete record;
        return false;
    }
    Zek::TArray<CShotData*> dropped;
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        // The old pointers are set aside under the lock and deleted after it. Once the queue is
        // cleared no one else can reach them, and the lock stays short.
        dropped = mShotQueue;
        for (CShotData* old : dropped)
            AddShotNote(*old, SHOTNOTE_REPLACED);
        mShotQueue.Clear();
        mShotQueue.Add(record);
    }
    for (CShotData* old : dropped)
        delete old;
    return true;
}

bool IDataProviderInterface::AppendShot(CShotData* record)
{
    if (!record)
        return false;
    const bool implausible = ImplausibleValue(*record) != nullptr;
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        if (!implausible)
        {
            // From here the game may take and delete the record at once, so neither this method
            // nor its caller may touch it again.
            mShotQueue.Add(record);
            return true;
        }
        AddShotNote(*record, SHOTNOTE_IMPLAUSIBLE);
    }
    delete record;
    return false;
}

bool IDataProviderInterface::TakeShotNote(ShotNote& note)
{
    std::lock_guard<std::mutex> lock(mQueueLock);
    if (mShotNotes.IsEmpty())
        return false;
    note = mShotNotes[0];
    mShotNotes.RemoveAtShift(0);
    return true;
}

CShotData* IDataProviderInterface::TakeShot()
{
    std::lock_guard<std::mutex> lock(mQueueLock);
    if (mShotQueue.IsEmpty())
        return nullptr;
    CShotData* record = mShotQueue[0];
    mShotQueue.RemoveAtShift(0);
    return record;
}

bool IDataProviderInterface::HasQueuedShot()
{
    std::lock_guard<std::mutex> lock(mQueueLock);
    return !mShotQueue.IsEmpty();
}

void IDataProviderInterface::PushStatus(int code)
{
    // Carries the decision out of the locked block, so the warning is written after the lock is
    // released.
    bool firstDrop = false;
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        // Nothing may take the codes (no game state yet, or one that does not): the oldest give way.
        if (mStatusQueue.Count() >= kMaxQueuedStatus)
        {
            mStatusQueue.RemoveAtShift(0);
            firstDrop = !mStatusDropLogged;
            mStatusDropLogged = true;
        }
        mStatusQueue.Add(code);
    }
    if (firstDrop)
        gLog.Warning("Provider status queue full (%d codes): the oldest codes are dropped", kMaxQueuedStatus);
}

bool IDataProviderInterface::TakeStatus(int& code)
{
    std::lock_guard<std::mutex> lock(mQueueLock);
    if (mStatusQueue.IsEmpty())
        return false;
    code = mStatusQueue[0];
    // Codes are taken in the order they were pushed, so the last status shown is the newest one.
    mStatusQueue.RemoveAtShift(0);
    return true;
}

bool DataProvider_TakeStatus(IDataProviderInterface& provider, int& lastStatus)
{
    int code = 0;
    if (!provider.TakeStatus(code))
        return false;
    lastStatus = code;
    // The code has already left the queue and the lock is free again. SetParam may itself push a
    // status, which would deadlock if the lock were still held.
    if (code == PROVIDER_STATUS_NO_CONNECTION)
        provider.SetParam(Zek::CStr("reset"), Zek::CStr(""));
    return true;
}
