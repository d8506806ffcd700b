// The two POSIX calls the story tests make, for the Windows build of the same
// sources (force-included there): mkdtemp and setenv. Also where the tests find
// the DLLs: the folder of the test program, where the build puts them.
#pragma once

#include "system_folders.h"

#ifdef __cplusplus
extern "C" {
#endif
// Replaces the trailing XXXXXX of `name` and creates that folder; null when none could be made.
char* mkdtemp(char* name);
// Sets the variable for this process (overwrite as given).
int setenv(const char* name, const char* value, int overwrite);
#ifdef __cplusplus
}
#endif
