#include "game/shotinput/DataProvider.h"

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

IDataProviderInterface::~IDataProviderInterface()
{
    for (CShotData* record : mShotQueue)
        delete record;
}

void IDataProviderInterface::ReplaceShot(CShotData* record)
{
    Zek::TArray<CShotData*> dropped;
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        dropped = mShotQueue;
        mShotQueue.Clear();
        mShotQueue.Add(record);
    }
    for (CShotData* old : dropped)
        delete old;
}

void IDataProviderInterface::AppendShot(CShotData* record)
{
    std::lock_guard<std::mutex> lock(mQueueLock);
    mShotQueue.Add(record);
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

void IDataProviderInterface::PushStatus(int code)
{
    std::lock_guard<std::mutex> lock(mQueueLock);
    mStatusQueue.Add(code);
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
    if (code == PROVIDER_STATUS_NO_CONNECTION)
        provider.SetParam(Zek::CStr("reset"), Zek::CStr(""));
    return true;
}
