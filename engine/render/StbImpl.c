/* The one definition of stb_image's functions in the program. Failure texts are left out: callers log
   their own messages. Only stb_image is defined here; other stb libraries get their own file. */
#include <stddef.h>
#include <malloc.h>
#include <stdlib.h>

/* A PNG's image data is inflated into a buffer that stb_image doubles for as long as the data goes on: a
   1 x 1 picture whose few KB of data unpack to gigabytes would take them all. The decoding thread names the
   most its picture's header can need (Image.cpp); the buffer is not grown past it, and the refusal is
   remembered for the caller's log line. */
static _Thread_local size_t gStbGrowLimit = (size_t)-1;
static _Thread_local int gStbGrowRefused = 0;

void Stb_SetGrowLimit(size_t bytes)
{
    gStbGrowLimit = bytes;
    gStbGrowRefused = 0;
}

int Stb_GrowRefused(void)
{
    return gStbGrowRefused;
}

/* A course's picture takes its share of the course's budget from its header before it is decoded (Image.cpp);
   what the decoder then allocates on this thread is held to that share, so the share is what the decode
   costs whatever the file's data does. The picture the decoder hands out stays counted until the next
   decode resets the count. */
static _Thread_local long long gStbAllocLimit = -1;
static _Thread_local long long gStbAllocLive = 0;
static _Thread_local int gStbAllocRefused = 0;
/* Whether the C library had no memory for the decoder since the last limit was set: the caller says so. */
static _Thread_local int gStbOutOfMemory = 0;

void Stb_SetAllocLimit(long long bytes)
{
    gStbAllocLimit = bytes;
    gStbAllocLive = 0;
    gStbAllocRefused = 0;
    gStbOutOfMemory = 0;
}

int Stb_AllocRefused(void)
{
    return gStbAllocRefused;
}

int Stb_OutOfMemory(void)
{
    return gStbOutOfMemory;
}

static int StbAllocFits(size_t freed, size_t bytes)
{
    if (gStbAllocLimit < 0 || gStbAllocLive - (long long)freed + (long long)bytes <= gStbAllocLimit)
        return 1;
    gStbAllocRefused = 1;
    return 0;
}

static void* StbMalloc(size_t bytes)
{
    if (!StbAllocFits(0, bytes))
        return NULL;
    void* p = malloc(bytes);
    if (p)
        gStbAllocLive += (long long)malloc_usable_size(p);
    else
        gStbOutOfMemory = 1;
    return p;
}

static void* StbGrow(void* p, size_t bytes)
{
    if (bytes > gStbGrowLimit)
    {
        gStbGrowRefused = 1;
        return NULL;
    }
    const size_t old = p ? malloc_usable_size(p) : 0;
    if (!StbAllocFits(old, bytes))
        return NULL;
    void* q = realloc(p, bytes);
    if (q)
        gStbAllocLive += (long long)malloc_usable_size(q) - (long long)old;
    else
        gStbOutOfMemory = 1;
    return q;
}

static void StbFree(void* p)
{
    if (p)
        gStbAllocLive -= (long long)malloc_usable_size(p);
    free(p);
}

#define STBI_MALLOC(sz) StbMalloc(sz)
#define STBI_REALLOC(p, newsz) StbGrow(p, newsz)
#define STBI_FREE(p) StbFree(p)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_FAILURE_STRINGS
#include <stb/stb_image.h>
