// The factory's video cache. Videos are made and destroyed by the engine system registered as "Video".

#include "engine/render/ResourceFactory.h"

#include "engine/render/Video.h"

#include "engine/core/Log.h"
#include "engine/core/System.h"

namespace
{

// Shares videos by file name with a reference count: the first request has the video system create
// one, later requests get the cached one, and the last release removes it from the cache and has
// the system destroy it. The system is looked up at each use.
VideoSystem* FindVideoSystem()
{
    return static_cast<VideoSystem*>(FindSystem("Video"));
}

}  // namespace

Video* ResourceFactory::GetVideo(const char* fileName)
{
    if (!fileName)
        fileName = "";
    if (Video* cached = mVideos.FindValue(fileName))
    {
        cached->AddRef();
        return cached;
    }
    VideoSystem* system = FindVideoSystem();
    // Without a registered system the result is null, and the request fails like one for an
    // unreadable file.
    Video* video = system ? system->CreateVideo(fileName) : nullptr;
    if (!video)
    {
        gLog.Warning("Failed to load video file: %s", fileName);
        return nullptr;
    }
    video->SetName(fileName);
    mVideos.Insert(fileName, video);
    video->AddRef();
    return video;
}

void ResourceFactory::ReleaseVideo(Video** video)
{
    if (!video || !*video)
        return;
    if (Release(*video))
    {
        const Zek::CStr name((*video)->GetName());
        if (mVideos.Remove(name, true))
        {
            if (VideoSystem* system = FindVideoSystem())
                system->DestroyVideo(video);
        }
    }
    *video = nullptr;
}
