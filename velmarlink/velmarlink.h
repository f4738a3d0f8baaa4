#pragma once

// velmarlink: the connector between the game and a launch monitor's companion program (Quorsen). Both
// processes load this library and call vml_dllinit; they meet in the shared block "VMLQSSharedMemory".
// The game arms and disarms the monitor and receives each shot and its club data through two callbacks,
// called on the library's poll thread every 50 ms. The companion (process id 1) fills the block through
// the companion-side exports and reads the game's messages with vml_getMsg.
//
// Strings are standard library strings passed by value: the caller and the library must be built
// against one and the same standard library. All log output goes to standard output.
// The environment variable VELMARLINK_SHM_NAME, read by vml_dllinit, names another block
// (a POSIX object name such as "/MyBlock"); the default is "/VMLQSSharedMemory".

#include <string>

#define VML_API __attribute__((visibility("default")))

// Tee states reported by vml_getTeePosition.
enum
{
    VML_DLL_TEE_POS_FOUND = 1,
    VML_DLL_TEE_POS_SEARCHING = 2,
    VML_DLL_TEE_POS_UNKNOWN = 3,
    VML_DLL_TEE_POS_FOUND_MULTIBALL = 4
};

// Ball speed in m/s, vertical and horizontal launch angle in degrees, back and side spin in rpm,
// trajectory and spin confidence 0 to 1.
typedef void (*vml_ShotDataCallback)(float speed, float launchAngle, float azimuth, float backSpin, float sideSpin,
                                     float trajConf, float spinConf);
// Four club values and their qualities.
typedef void (*vml_ClubDataCallback)(float clubSpeed, float horizPath, float vertAttack, float faceOffset,
                                     float clubSpeedConf, float horizPathConf, float vertAttackConf,
                                     float faceOffsetConf);

// What the companion hands to vml_doneTraj and vml_sendpretrigger (232 bytes).
struct VmlTrajectoryInput
{
    unsigned char notRead0[8];
    unsigned char recordKind;
    int shotIndex;  // at 12
    int remoteIndex;
    int thirdIndex;
    unsigned char notRead24[32];
    // velocity x, y, z, trajectory confidence, ball speed in hundredths of m/s, spin axis x, y, z,
    // spin rate (revolutions per second), spin confidence
    double values[10];          // at 56
    double further[8];          // at 136
    unsigned char furtherByte;  // at 200
    double t[3];                // at 208
};
static_assert(sizeof(VmlTrajectoryInput) == 232);

// Per-process message globals: the last message this process sent. The text never enters the block.
extern VML_API int m_msg_id;
extern VML_API int m_msg_param;
extern VML_API std::string m_msg_str;
extern VML_API bool m_new_msg_flag;           // set by vml_sendArm/vml_sendDisarm, cleared by vml_getMsg
extern VML_API std::string m_result_msg_str;  // emptied by vml_dllinit

extern "C"
{
    // --- start-up and the game's side ---

    // Creates or opens the block, forgets unread messages, clears the pending records and starts the poll
    // thread (the companion passes id 1, whose thread stays idle). A block of another version, size or magic
    // is refused: the process then has no block and no poll thread.
    VML_API void vml_dllinit(int id, std::string name);
    // Stops and joins the poll thread, then closes the block. The callbacks stay registered.
    VML_API void vml_dlldeinit();
    VML_API bool vml_dllconnected();
    VML_API void vml_RegShotDataCallback(vml_ShotDataCallback callback);
    VML_API void vml_RegClubDataCallback(vml_ClubDataCallback callback);
    // 24 arms for the putter, 0 to 23 for that club, 98 a mode from the text ("3BALL", "CAL", "LIVE"), 99 the
    // special message; any other value repeats the last message. Always true.
    VML_API bool vml_sendArm(int param, std::string text);
    // 13 sends "done", any other value the disarm message. Always true.
    VML_API bool vml_sendDisarm(int param, std::string text);
    // The companion's platform code (40 Pomela, 41 Vask); 0 without a block.
    VML_API int vml_dllGetPlatform();
    // "pomela_V1.0", "vask_V1.0" or "unknown model", valid until the next call; null without a block.
    VML_API const char* vml_dllGetPlatformStr();
    // The ball's tee position and the tee state; zeros and VML_DLL_TEE_POS_UNKNOWN without a block.
    VML_API int vml_getTeePosition(float* x, float* y, float* z);

    // --- the poll thread's steps on demand ---

    // Converts a flagged trajectory, then calls the shot callback with the kept shot values in any case.
    VML_API void vml_DllShotDataCallback();
    // Takes flagged club data, then calls the club callback with the kept club values in any case.
    VML_API void vml_DllClubDataCallback();
    // Converts a flagged trajectory into the out-parameters; false when none is flagged.
    VML_API bool vml_getTraj(float* speed, float* launchAngle, float* azimuth, float* backSpin, float* sideSpin,
                             float* trajConf, float* spinConf);
    // Reads the club record; false without a block or when no quality is above 0.5 (then only the qualities
    // are written).
    VML_API bool vml_getClub(float* clubSpeed, float* horizPath, float* vertAttack, float* faceOffset,
                             float* clubSpeedConf, float* horizPathConf, float* vertAttackConf, float* faceOffsetConf);

    // --- the companion's side ---

    VML_API bool vml_sendpretrigger(const VmlTrajectoryInput* record);
    VML_API bool vml_doneTraj(const VmlTrajectoryInput* record);
    // Copies up to 1022 bytes of the text into the block's setup text (no terminator added).
    VML_API bool vml_doneSetup(int unused, const std::string& text);
    // Twelve floats: club values 0 to 5 and their qualities 6 to 11. False without a block or values.
    VML_API bool vml_doneClubdata(const float* values12);
    VML_API bool vml_doneClub(float clubSpeed, float horizPath, float vertAttack, float faceOffset);
    VML_API void vml_setteeposition(int state, float x, float y, float z, float w);
    // Takes the game's next message; false when there is none. The text is this process's own m_msg_str.
    VML_API bool vml_getMsg(int* id, int* param, std::string& text);
    // Configuration values and flags for the game's side of the block; always 0.
    VML_API int vml_setsystemconfig(int type, int value);

}  // extern "C"
