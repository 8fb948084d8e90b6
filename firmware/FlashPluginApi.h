/* The flashing plug-in's interface: what RiderIruv asks of the module "DidiZurado.Plg" and
 * what the plug-in may call back. Plain C, so a plug-in of any make can implement it. The
 * module's GetInterface (the plug-in manager's contract) returns a DidiZuradoApi*. */
#ifndef DAVIRA_FIRMWARE_FLASH_PLUGIN_API_H
#define DAVIRA_FIRMWARE_FLASH_PLUGIN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The firmware page as the plug-in knows it: an opaque handle, handed back to it in each hook
 * call, never looked into. */
typedef void* DidiPageHandle;

/* The page message (WM_APP + 2) that asks the plug-in to flash the waiting tablet. */
#define DIDI_MSG_FLASH_NOW 0x8002u

/* Every callback has this shape; what the two arguments carry is said per callback below.
 * All may be called from any thread of the plug-in, also from inside the hook. A callback
 * made after the page has gone does nothing and returns 0. */
typedef int32_t (*DidiCallback)(int32_t first, int32_t second);

typedef struct DidiZuradoApi {
    /* Slot 0: the image to flash, as a path in UTF-8. 0: accepted. */
    int32_t (*SetImage)(const char* path);
    /* Slots 1 and 2 belong to the plug-in; RiderIruv never calls them. */
    int32_t (*PluginSlot1)(void);
    int32_t (*PluginSlot2)(void);
    /* Slot 3: once, before anything else but SetImage. 0: ready. The callbacks, in order:
     *   started (0, 0)            flashing has begun; returns 0
     *   progress (ignored, pct)   percent 0..100; returns 0
     *   failed (reason, 0)        the reason is the plug-in's own; returns 0
     *   waiting (ignored, there)  a tablet in its flashing mode that the plug-in is not
     *                             flashing is there (1: after a failed flash, or entered by
     *                             hand) or has gone (0); returns 0. A plug-in that never
     *                             calls it loses only the way back below.
     *   succeeded (0, 0)          returns 0
     *   unused6, unused7          return 0
     *   askFormat (0, 0)          asks the user: 1 to format, 0 not to */
    int32_t (*Initialise)(DidiPageHandle page, DidiCallback started, DidiCallback progress, DidiCallback failed,
                          DidiCallback waiting, DidiCallback succeeded, DidiCallback unused6, DidiCallback unused7,
                          DidiCallback askFormat);
    /* Slot 4: every message of the page, on the page's thread, before the page handles it.
     * DIDI_MSG_FLASH_NOW among them: the user asks for the tablet that waits in its flashing
     * mode to be flashed with the image set last. */
    void (*MessageHook)(DidiPageHandle page, uint32_t message, uintptr_t wparam, intptr_t lparam);
} DidiZuradoApi;

#ifdef __cplusplus
}
#endif

#endif
