/*
 * Deletes the named file, but only when stat reports a regular file.
 */
#include "scene/view/KytFailedFile.h"

#include <cstdio>

#include <sys/stat.h>

void KytRemoveFailedFile(const char* fileName) {
    struct stat st {};
    if (fileName && stat(fileName, &st) == 0 && S_ISREG(st.st_mode)) std::remove(fileName);
}
