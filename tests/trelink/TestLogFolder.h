// Keeps the library's log file of a test run out of the user's Documents folder.
#pragma once

#include <cstdlib>

namespace trelink_test
{

inline const bool kLogFolderSet = []
{
    setenv("XDG_DOCUMENTS_DIR", "/tmp/trelink-test-documents", 1);
    return true;
}();

}  // namespace trelink_test
