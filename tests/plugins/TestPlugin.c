/* A plug-in module for the manager tests: it counts its GetInterface calls, keeps the last
   argument, answers with what the test chose, and notes its own unloading in the file named
   by $TEST_PLUGIN_LOG. Plain C, so nothing pins it in memory. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#define EXPORT __attribute__((visibility("default")))

static int calls;
static const char* last_argument;
static void* answer = &calls;

EXPORT void* GetInterface(const char* id) {
    ++calls;
    last_argument = id;
    return answer;
}

EXPORT int TestPluginCalls(void) { return calls; }
EXPORT const char* TestPluginLastArgument(void) { return last_argument; }
EXPORT void TestPluginAnswer(void* interface) { answer = interface; }

__attribute__((destructor)) static void NoteUnload(void) {
    const char* log = getenv("TEST_PLUGIN_LOG");
    Dl_info info;
    if (!log || !dladdr(&calls, &info)) return;
    FILE* file = fopen(log, "a");
    if (!file) return;
    fprintf(file, "%s\n", info.dli_fname);
    fclose(file);
}
