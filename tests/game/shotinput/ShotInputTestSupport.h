// Fixtures shared by the shot input tests: a scratch folder that stands in for the user and data
// folders, and a recording stand-in for the screens, input and roster.
#pragma once

#include "engine/core/File.h"
#include "engine/core/Str.h"
#include "game/shotinput/DataProvider.h"
#include "game/shotinput/ShotInputHost.h"
#include "tests/support/Scratch.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace shotinput_test
{

// A scratch folder; the data folder ($XDG_DATA_HOME) and the write root point into it.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        setenv("XDG_DATA_HOME", (mPath + "data").c_str(), 1);
        Zek::SetDataPaths("", mPath.c_str());
    }
    // The folder, with a trailing '/'.
    const std::string& Path() const { return mPath; }
    std::string DataPath(const std::string& sub) const { return mPath + "data/" + sub; }

private:
    ScratchDir mDir{"zel-shotinput-"};
    std::string mPath = mDir.Path() + "/";
};

using ::ReadWholeFile;
using ::WriteWholeFile;

// The status codes the provider has queued, oldest first; the queue is empty afterwards.
inline std::vector<int> TakeStatuses(IDataProviderInterface& provider)
{
    std::vector<int> codes;
    int code = 0;
    while (provider.TakeStatus(code))
        codes.push_back(code);
    return codes;
}

// Records the debug texts and answers the roster and input questions with what the test set.
class RecordingHost : public IShotInputHost
{
public:
    RecordingHost() { ShotInputHost_Set(this); }
    ~RecordingHost() override { ShotInputHost_Set(nullptr); }

    void ShowDebugText(float seconds, const char* text) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        texts.emplace_back(text);
        lastSeconds = seconds;
    }
    bool IsControlKeyDown() override { return controlDown; }
    bool GetCurrentPlayer(Zek::CStr& id, int& strokeId) override
    {
        if (!hasPlayer)
            return false;
        id = gameId.c_str();
        strokeId = onlineStrokeId;
        return true;
    }
    bool IsOnline() override { return online; }
    bool IsShotAwaited() override { return shotAwaited; }
    bool IsStrokeIdComing() override { return strokeIdComing; }

    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return texts;
    }

    bool controlDown = false;
    bool hasPlayer = false;
    bool online = false;
    // A round whose turn waits for its shot, unless a test says otherwise.
    std::atomic<bool> shotAwaited{true};
    // The report that gives the current player's newest stroke its id is on its way.
    std::atomic<bool> strokeIdComing{false};
    std::string gameId;
    int onlineStrokeId = 0;
    float lastSeconds = 0.0f;

private:
    std::mutex mLock;
    std::vector<std::string> texts;
};

}  // namespace shotinput_test
