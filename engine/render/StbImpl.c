/* The one definition of stb_image's functions in the program. Failure texts are left out: callers log
   their own messages. Only stb_image is defined here; other stb libraries get their own file. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_FAILURE_STRINGS
#include <stb/stb_image.h>
