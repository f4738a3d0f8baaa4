/*
 * Ends the program when a container outgrows its count, after giving the same message to the log
 * and to standard error.
 */
#include "engine/core/Array.h"

#include <cstdio>

#include "engine/core/Log.h"

namespace Zek
{

void Container_TooLarge(const char* what, int64_t slots)
{
    char text[160];
    std::snprintf(text, sizeof(text), "A %s was asked to hold %lld entries, more than it can; the program ends",
                  what ? what : "container", static_cast<long long>(slots));
    gLog.Error("%s", text);
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

}  // namespace Zek
