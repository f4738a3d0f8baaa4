/* The one definition of stb_image's functions in the program. Failure texts are left out: callers log
   their own messages. Only stb_image is defined here; other stb libraries get their own file. */
#include <stddef.h>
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

static void* StbGrow(void* p, size_t bytes)
{
    if (bytes > gStbGrowLimit)
    {
        gStbGrowRefused = 1;
        return NULL;
    }
    return realloc(p, bytes);
}

#define STBI_MALLOC(sz) malloc(sz)
#define STBI_REALLOC(p, newsz) StbGrow(p, newsz)
#define STBI_FREE(p) free(p)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_FAILURE_STRINGS
#include <stb/stb_image.h>
