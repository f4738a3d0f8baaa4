// The exported C functions: each makes sure the one client exists and hands the call to it.
#include "trelink/Trelink.h"

#include "trelink/SensorClient.h"

namespace
{

// Whichever exported function runs first builds the client, so callbacks can be registered before
// trlk_Init, which then works on the same object.
trlk::CSensorClient& Client()
{
    // Built on first use (thread-safe); destroyed at unload, after its threads have been joined.
    static trlk::CSensorClient client;
    return client;
}

}  // namespace

extern "C"
{
    TRLK_API int trlk_Init(const char* ip)
    {
        return Client().Init(ip);
    }

    // The client object outlives this call: a later trlk_Init reaches the same one, not a fresh
    // one.
    TRLK_API void trlk_ShutDown(void)
    {
        Client().ShutDown();
    }

    TRLK_API void trlk_RegShotDataCallback(trlk_ShotDataCallback callback)
    {
        Client().RegShotData(callback);
    }

    TRLK_API void trlk_RegSpinDataCallback(trlk_SpinDataCallback callback)
    {
        Client().RegSpinData(callback);
    }

    TRLK_API void trlk_RegSensorStateCallback(trlk_SensorStateCallback callback)
    {
        Client().RegSensorState(callback);
    }

    TRLK_API void trlk_RegBallStateCallback(trlk_BallStateCallback callback)
    {
        Client().RegBallState(callback);
    }

    TRLK_API void trlk_RegClubDataCallback(trlk_ClubDataCallback callback)
    {
        Client().RegClubData(callback);
    }

    TRLK_API void trlk_RegSensingAreaCallback(trlk_AreaCallback callback)
    {
        Client().RegSensingArea(callback);
    }

    TRLK_API void trlk_RegNBallsAreaCallback(trlk_AreaCallback callback)
    {
        Client().RegNBallsArea(callback);
    }

    TRLK_API void trlk_RegBallAtTeeCallback(trlk_BallAtTeeCallback callback)
    {
        Client().RegBallAtTee(callback);
    }

    // Success is a positive byte count here, not the 0 of trlk_Init; the client's result passes
    // through unchanged.
    TRLK_API int trlk_SetHighSpeedMode(int mode)
    {
        return Client().SetHighSpeedMode(mode);
    }

    TRLK_API int trlk_SetClub(int code)
    {
        return Client().SetClub(code);
    }

    TRLK_API void trlk_SetLRState(int state)
    {
        Client().SetLRState(state);
    }

    TRLK_API int trlk_GetLRState(void)
    {
        return Client().GetLRState();
    }

    TRLK_API int trlk_GetSDKVer(char* buffer, int size)
    {
        return Client().GetSDKVer(buffer, size);
    }

    TRLK_API int trlk_GetSensorType(char* buffer, int size)
    {
        return Client().GetSensorType(buffer, size);
    }

    TRLK_API int trlk_GetFirmwareVerNum(char* buffer, int size)
    {
        return Client().GetFirmwareVerNum(buffer, size);
    }

    // No pointer is checked here: the header's promise of null for a null argument has to be kept
    // by GetSensorImage.
    TRLK_API const unsigned char* trlk_GetSensorImage(bool* ready, int* width, int* height, int* count, int* pixelType,
                                                      int* byteSize)
    {
        return Client().GetSensorImage(ready, width, height, count, pixelType, byteSize);
    }

    TRLK_API int trlk_SetLinkConfig(const trlk_LinkConfig* config)
    {
        // Fetched ahead of the null test, so even a refused call builds the client.
        trlk::CSensorClient& client = Client();
        if (!config)
            return -1;
        // Works on int, before the ports are stored: cut to 16 bits, 65536 would turn into 0 and
        // pass as a request for a free port.
        const auto port = [](int p, int lowest) { return p >= lowest && p <= 65535; };
        // All values are tested before the first is stored, so one bad value changes nothing:
        // ports 0, 8813 and 5299 with timerPercent 0 return -1 and keep the old settings. Only
        // localPort may be 0, since the other two are destinations and need a real number.
        if (!port(config->localPort, 0) || !port(config->sensorPort, 1) || !port(config->imagePort, 1) ||
            config->timerPercent < 1 || config->timerPercent > 100)
            return -1;
        trlk::LinkSettings& settings = client.Settings();
        settings.localUdpPort = config->localPort;
        settings.sensorUdpPort = config->sensorPort;
        settings.imagePort = config->imagePort;
        settings.timerPercent = config->timerPercent;
        return 0;
    }

}  // extern "C"
