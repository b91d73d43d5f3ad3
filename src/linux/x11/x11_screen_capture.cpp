/*
 * Copies a rectangle of the root window into an RGBA image. `capture` cuts the area to whole
 * pixels on the screen, tries the shared-memory path while it is enabled and otherwise asks with
 * GetImage; both paths end in `convert`, which relies on the pixel layout the constructor read
 * from the server. One segment is kept between captures and replaced when a larger one is needed.
 * A shared capture that fails on a live connection turns that path off for good.
 */
#include "linux/x11/x11_screen_capture.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace orlo::linux_backend {

// A System V shared-memory segment attached both here and in the X server.
struct X11ScreenCapture::Segment {
    // Borrowed, so the connection has to outlive the segment.
    xcb_connection_t* connection = nullptr;
    // 0 until the server has attached the segment.
    xcb_shm_seg_t id = 0;
    void* address = nullptr;
    std::size_t size = 0;

    // Also cleans up a half-built segment: each side is detached only if it was attached.
    ~Segment() {
        if (id) xcb_shm_detach(connection, id);
        if (address) shmdt(address);
    }
};

namespace {

// Finds the root window's visual, which holds the colour masks, by searching the visuals of each
// depth for its id.
std::optional<xcb_visualtype_t> rootVisual(const xcb_screen_t& screen) {
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0;
         xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == screen.root_visual) return *visuals.data;
    return std::nullopt;
}

// The channel's value scaled to 8 bits.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
    // Shifting a 32-bit value by 32, the zero count of an empty mask, would be undefined.
    if (!mask) return 0;
    // The mask 0x3FF00000 is shifted by 20, so `top` is 1023; a value of 512 gives 512 * 255 /
    // 1023 = 127 and the full 1023 gives 255.
    const std::uint32_t value = (pixel & mask) >> std::countr_zero(mask);
    const std::uint32_t top = mask >> std::countr_zero(mask);
    return static_cast<std::uint8_t>(top == 0xFF ? value : value * 255 / top);
}

}  // namespace

// Without a connection the object is still usable, but it has no layout and `capture` only reports
// the display's problem.
X11ScreenCapture::X11ScreenCapture(X11Connection& connection) : x_(connection) {
    if (!x_.connected()) return;
    const xcb_setup_t* setup = xcb_get_setup(x_.get());
    const xcb_screen_t& screen = *x_.screen();
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
         xcb_format_next(&formats)) {
        // Depth and storage size differ: a pixel of depth 24 usually takes 32 bits. The format for
        // the root's depth gives the size and row padding, the visual gives the masks.
        if (formats.data->depth != screen.root_depth) continue;
        const auto visual = rootVisual(screen);
        if (!visual) break;
        layout_ = PixelLayout{formats.data->bits_per_pixel,
                              formats.data->scanline_pad,
                              setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST,
                              visual->red_mask,
                              visual->green_mask,
                              visual->blue_mask};
    }

    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(x_.get(), &xcb_shm_id);
    if (!shm || !shm->present) return;
    XcbReply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(x_.get(), xcb_shm_query_version(x_.get()), nullptr));
    // An answer shows that the extension works, not that the server can reach this machine's
    // memory; that shows at the first capture.
    sharedMemory_ = version != nullptr;
}

X11ScreenCapture::~X11ScreenCapture() = default;

void X11ScreenCapture::disableSharedMemory() {
    sharedMemory_ = false;
    segment_.reset();
}

ScreenShot X11ScreenCapture::capture(const Rect& area) {
    ScreenShot shot;
    if (!x_.connected()) {
        shot.displayError = x_.problem();
        return shot;
    }
    // NaN and infinity must be stopped before the casts to int below, where they would be
    // undefined. Such an area gives an empty shot without an error text.
    if (!std::isfinite(area.x) || !std::isfinite(area.y) || !std::isfinite(area.width) ||
        !std::isfinite(area.height) || area.width <= 0 || area.height <= 0)
        return shot;

    // Whole pixels that cover the area, cut to the screen.
    const xcb_screen_t& screen = *x_.screen();
    // An area from 10.4 to 15.6 becomes the pixels from 10 up to 16, six in all; one that starts
    // at -3.5 is cut to start at 0.
    const double left = std::max(std::floor(area.x), 0.0);
    const double top = std::max(std::floor(area.y), 0.0);
    const double right =
        std::min(std::ceil(area.maxX()), static_cast<double>(screen.width_in_pixels));
    const double bottom =
        std::min(std::ceil(area.maxY()), static_cast<double>(screen.height_in_pixels));
    // An area wholly off the screen gives an empty shot. The cutting matters because the server
    // refuses a GetImage that reaches beyond the screen.
    if (right <= left || bottom <= top) return shot;

    const int x = static_cast<int>(left), y = static_cast<int>(top);
    const int width = static_cast<int>(right - left), height = static_cast<int>(bottom - top);
    if (sharedMemory_) {
        shot.image = captureShared(x, y, width, height);
        // A server that refuses the segment (a remote display, for one) still answers
        // GetImage; stay with that from now on.
        if (!shot.image && x_.connected()) disableSharedMemory();
    }
    // Also runs right after a failed shared capture, so the call that discovers the failure can
    // still return a picture.
    if (!shot.image) shot.image = captureRequest(x, y, width, height);
    // The area actually copied, which can differ from the one asked for; callers need it to place
    // the pixels on the screen.
    if (shot.image) shot.area = {left, top, right - left, bottom - top};
    return shot;
}

// Makes sure a segment of at least `size` bytes is attached on both sides. On failure no segment
// is left, since the old one is released before the new one is created.
bool X11ScreenCapture::ensureSegment(std::size_t size) {
    if (segment_ && segment_->size >= size) return true;
    segment_.reset();
    auto segment = std::make_unique<Segment>();
    segment->connection = x_.get();
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* address = shmat(id, nullptr, 0);
    // shmat reports failure with -1, not with null.
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    // Set before the server is asked, so that the destructor detaches the memory if the server
    // refuses.
    segment->address = address;
    segment->size = size;
    const xcb_shm_seg_t seg = xcb_generate_id(x_.get());
    // Waits for the answer, so the server has attached or refused before the segment is marked for
    // removal below.
    xcb_generic_error_t* error =
        xcb_request_check(x_.get(), xcb_shm_attach_checked(x_.get(), seg, id, 0));
    // Marked for removal right away: the memory goes once both sides have detached, even
    // if Orlo is killed.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        return false;
    }
    // Set only after success, so the destructor does not detach an id the server never accepted.
    segment->id = seg;
    segment_ = std::move(segment);
    return true;
}

std::optional<Image> X11ScreenCapture::captureShared(int x, int y, int width, int height) {
    if (!layout_) return std::nullopt;
    // Four bytes a pixel: 1920 by 1080 needs 8294400 bytes. The cast comes first so that the
    // product is not computed in int.
    const std::size_t size = static_cast<std::size_t>(width) * height * 4;
    if (!ensureSegment(size)) return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    // The server writes the pixels into the segment before it replies, so the memory may be read
    // only after this wait.
    XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        x_.get(),
        xcb_shm_get_image(x_.get(), x_.root(), static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          segment_->id, 0),
        &error));
    std::free(error);
    if (!reply) return std::nullopt;
    // Trusts neither size alone: the smaller one bounds what `convert` may read.
    return convert(static_cast<const std::uint8_t*>(segment_->address),
                   std::min<std::size_t>(reply->size, segment_->size), width, height);
}

std::optional<Image> X11ScreenCapture::captureRequest(int x, int y, int width, int height) {
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        x_.get(),
        xcb_get_image(x_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, x_.root(), static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), ~0u),
        &error));
    std::free(error);
    if (!reply) return std::nullopt;
    // The pixels lie inside the reply, so `convert` has to copy them before the reply is freed on
    // return.
    return convert(xcb_get_image_data(reply.get()),
                   static_cast<std::size_t>(xcb_get_image_data_length(reply.get())), width, height);
}

std::optional<Image> X11ScreenCapture::convert(const std::uint8_t* data, std::size_t size,
                                               int width, int height) const {
    // Depth 24 and 32 keep a pixel in 32 bits; other layouts are too rare on today's X
    // servers to be worth converting.
    if (!layout_ || layout_->bitsPerPixel != 32) return std::nullopt;
    // Rows are padded to a multiple of `pad` bytes. Five pixels take 20 bytes; with a 64-bit pad,
    // 8 bytes, the row becomes (20 + 7) / 8 * 8 = 24, with a 32-bit pad it stays 20.
    const std::size_t pad = static_cast<std::size_t>(std::max(layout_->scanlinePad, 32)) / 8;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 4 + pad - 1) / pad * pad;
    // Refuses a buffer that is too short for all rows, so the loops below need no bounds checks.
    if (size < rowBytes * static_cast<std::size_t>(height)) return std::nullopt;

    Image image = Image::blank(width, height);
    // With exactly these masks and the least significant byte first, each channel is a whole byte
    // at a fixed place and the bytes can be moved without masks.
    const bool bgrx = !layout_->mostSignificantFirst && layout_->red == 0xFF0000 &&
                      layout_->green == 0xFF00 && layout_->blue == 0xFF;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* in = data + rowBytes * static_cast<std::size_t>(row);
        std::uint8_t* out = image.pixel(0, row);
        if (bgrx) {
            // The usual layout: bytes B, G, R and an unused fourth.
            for (int column = 0; column < width; ++column, in += 4, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 0xFF;
            }
            continue;
        }
        for (int column = 0; column < width; ++column, in += 4, out += 4) {
            // Built byte by byte in the server's order, so the result does not depend on this
            // machine's own. The widening to 32 bits keeps the shift by 24 out of signed int.
            const std::uint32_t pixel =
                layout_->mostSignificantFirst
                    ? std::uint32_t{in[0]} << 24 | std::uint32_t{in[1]} << 16 |
                          std::uint32_t{in[2]} << 8 | in[3]
                    : std::uint32_t{in[3]} << 24 | std::uint32_t{in[2]} << 16 |
                          std::uint32_t{in[1]} << 8 | in[0];
            out[0] = channel(pixel, layout_->red);
            out[1] = channel(pixel, layout_->green);
            out[2] = channel(pixel, layout_->blue);
            out[3] = 0xFF;
        }
    }
    return image;
}

}  // namespace orlo::linux_backend
