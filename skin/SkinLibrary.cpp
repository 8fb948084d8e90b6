// The skin library: the suite's pictures as PNG resources by number.
#include <cstddef>

#include "SkinPngs.inc"

extern "C" __attribute__((visibility("default"))) int ZoriziPngResource(int id, const unsigned char** data,
                                                                        std::size_t* size) {
    for (const SkinPng& png : kSkinPngs) {
        if (png.id != id) continue;
        *data = png.data;
        *size = png.size;
        return 1;
    }
    return 0;
}
