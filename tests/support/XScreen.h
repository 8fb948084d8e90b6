#pragma once

#include <xcb/xcb.h>

#include <QImage>

#include <cstdlib>
#include <memory>

namespace testsupport {

// What the X server shows on its screen now, read from the root window as xwd reads it. (Qt's
// own screen grab can show a window's contents where the screen shows none.)
inline QImage XScreenPicture() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return {};
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_get_image_cookie_t cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                                                        screen->height_in_pixels, ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(xcb_get_image_reply(connection, cookie, nullptr), &std::free);
    QImage picture;
    if (reply && reply->depth == 24)
        picture = QImage(xcb_get_image_data(reply.get()), screen->width_in_pixels, screen->height_in_pixels, QImage::Format_RGB32).copy();
    xcb_disconnect(connection);
    return picture;
}

}  // namespace testsupport
