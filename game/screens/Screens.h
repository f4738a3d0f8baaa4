#pragma once
// The game screens as the start-up sees them: the local profile's user id, the click sound, the course
// catalogue and the thirteen game states, made by class name. The shell installs the real screens
// (Screens_Get, to which it adds the online side's lobby) at start-up; its silent stand-in and placeholder
// states remain for tests.

class CState;

class IGameScreens
{
public:
    virtual ~IGameScreens() = default;

    virtual void LoadUserId() = 0;
    virtual void AcquireClickSound(const char* path) = 0;
    virtual void ReleaseClickSound() = 0;
    // The course catalogue: a full scan of the course folders, asked for (read on the catalogue's thread).
    virtual void ScanCourses(int a, int b) = 0;
    // Makes the state of the given class; null when the screens have no state of that class.
    virtual CState* CreateState(const char* className, const char* name, const char* guiFile) = 0;
};

// The game screens of this library.
IGameScreens& Screens_Get();

// The state of a class name ("CState_Game", "CState_Loading", ...); null for a class the screens do not
// have yet.
CState* Screens_CreateState(const char* className, const char* name, const char* guiFile);
