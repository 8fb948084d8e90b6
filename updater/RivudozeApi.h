/* The language plug-in's interface: what Refresher asks of the module "Rivudoze.so". Plain C.
 * The module exports `void* GetInterface(const char* id)`, which returns a RivudozeApi* for
 * the id below and null for any other. */
#ifndef DAVIRA_UPDATER_RIVUDOZE_API_H
#define DAVIRA_UPDATER_RIVUDOZE_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RIVUDOZE_INTERFACE_ID "0047670F-EA5B-46CD-83EF-202D7528D539"

typedef struct RivudozeApi {
    /* Slot 0: reads the language file (a UTF-8 path). The result is not used. */
    int32_t (*LoadLanguage)(const char* path);
    /* Slot 1: the text of this number (the second argument is always 1), UTF-8, owned by the
     * plug-in and valid until it is unloaded; never null (an unknown number gives ""). */
    const char* (*GetText)(int32_t number, int32_t always_one);
} RivudozeApi;

#ifdef __cplusplus
}
#endif

#endif
