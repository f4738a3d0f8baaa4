/* Trelink: client library of the camera launch monitor.
 *
 * The game registers its callbacks, calls trlk_Init with the sensor's IPv4 address and trlk_ShutDown at the
 * end. The library keeps one client per process; the callbacks run on the library's own threads and must
 * return quickly. Speeds are in metres per second, angles in degrees, spins in revolutions per minute, as the
 * sensor sends them.
 */
#ifndef TRELINK_H
#define TRELINK_H

#include <stdbool.h>

#define TRLK_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C"
{
#endif

    /* A shot: in high-speed mode with zero spins (the spins follow through the spin callback). */
    typedef void (*trlk_ShotDataCallback)(float speed, float launchAngle, float azimuth, float backSpin,
                                          float sideSpin);
    typedef void (*trlk_SpinDataCallback)(float backSpin, float sideSpin);
    /* 0 connected (first heartbeat or "Active"), 1 link lost, anything else a sensor error code. */
    typedef void (*trlk_SensorStateCallback)(int state);
    /* reserved is always 0. */
    typedef void (*trlk_BallStateCallback)(bool ballReady, int reserved);
    /* A value the sensor did not send is -9999.0 (path, face, attack, pointX, pointY) or 0 (clubSpeed, clubType). */
    typedef void (*trlk_ClubDataCallback)(float clubSpeed, float path, float face, float attack, float pointX,
                                          float pointY, int clubType);
    /* count groups of four numbers; values is valid during the call only. */
    typedef void (*trlk_AreaCallback)(int count, const float* values);
    typedef void (*trlk_BallAtTeeCallback)(bool ballOnTee);

    /* Opens the link to the sensor at ip (dotted IPv4 text): 0, or -1 on failure. */
    TRLK_API int trlk_Init(const char* ip);
    /* Tells the sensor to power down, stops the link and joins every thread of the library. */
    TRLK_API void trlk_ShutDown(void);

    TRLK_API void trlk_RegShotDataCallback(trlk_ShotDataCallback callback);
    TRLK_API void trlk_RegSpinDataCallback(trlk_SpinDataCallback callback);
    TRLK_API void trlk_RegSensorStateCallback(trlk_SensorStateCallback callback);
    TRLK_API void trlk_RegBallStateCallback(trlk_BallStateCallback callback);
    TRLK_API void trlk_RegClubDataCallback(trlk_ClubDataCallback callback);
    TRLK_API void trlk_RegSensingAreaCallback(trlk_AreaCallback callback);
    TRLK_API void trlk_RegNBallsAreaCallback(trlk_AreaCallback callback);
    TRLK_API void trlk_RegBallAtTeeCallback(trlk_BallAtTeeCallback callback);

    /* Stores the low byte of mode and sends it; non-zero reports a shot before its spin. Bytes sent, <= 0 on failure. */
    TRLK_API int trlk_SetHighSpeedMode(int mode);
    /* 45 or 46 putter, 1 or 23 wood, any other code iron. Bytes sent, <= 0 on failure. */
    TRLK_API int trlk_SetClub(int code);
    /* 0 left-handed, 1 right-handed; other values are ignored. Repeated until the sensor confirms. */
    TRLK_API void trlk_SetLRState(int state);
    /* The hand setting last reported by the sensor, -1 until it reported one. */
    TRLK_API int trlk_GetLRState(void);

    /* Copy a text with its NUL: 0, or -1 (buffer untouched) while the text is unknown or when it does not fit. */
    TRLK_API int trlk_GetSDKVer(char* buffer, int size);
    TRLK_API int trlk_GetSensorType(char* buffer, int size);
    TRLK_API int trlk_GetFirmwareVerNum(char* buffer, int size);

    /* The camera image of the last shot, or null. Writes ready; when it is true also the other values and returns
 * the library's buffer, which stays valid until a later, larger image replaces it. Null if any argument is. */
    TRLK_API const unsigned char* trlk_GetSensorImage(bool* ready, int* width, int* height, int* count, int* pixelType,
                                                      int* byteSize);

    /* Ports and timing of the link, for tests and unusual set-ups. Ports take effect at the next trlk_Init, the
 * timer scale at once. */
    typedef struct trlk_LinkConfig
    {
        int localPort;    /* UDP port the client binds: 9913; 0 picks a free one */
        int sensorPort;   /* the sensor's UDP port: 8813 */
        int imagePort;    /* the sensor's TCP image port: 5299 */
        int timerPercent; /* 100 keeps the sensor's timing; smaller values shorten every timer and watchdog */
    } trlk_LinkConfig;

    /* 0, or -1 (nothing changed) for a null config or a value out of range (timerPercent 1 to 100). */
    TRLK_API int trlk_SetLinkConfig(const trlk_LinkConfig* config);

#ifdef __cplusplus
}
#endif

#endif /* TRELINK_H */
