#include "platform/qt/SharedPicture.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tavlo::platform {
namespace {

constexpr uint8_t kDepth = 24;

xcb_connection_t* Connection() {
  if (!qGuiApp) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

bool IsRgb32Visual(const xcb_screen_t& screen) {
  for (auto depth = xcb_screen_allowed_depths_iterator(&screen); depth.rem; xcb_depth_next(&depth))
    for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual))
      if (visual.data->visual_id == screen.root_visual)
        return depth.data->depth == kDepth && visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
               visual.data->red_mask == 0xFF0000 && visual.data->green_mask == 0xFF00 &&
               visual.data->blue_mask == 0xFF;
  return false;
}

bool Has32BitPixels(const xcb_setup_t& setup) {
  for (auto format = xcb_setup_pixmap_formats_iterator(&setup); format.rem; xcb_format_next(&format))
    if (format.data->depth == kDepth) return format.data->bits_per_pixel == 32;
  return false;
}

// What the server offers, asked on the first picture: whether pictures can
// be shared, and the graphics context their puts use (made once, freed
// with the connection). Process-wide, as the connection is.
struct Server {
  xcb_connection_t* connection = nullptr;
  xcb_gcontext_t gc = 0;
  // Cleared when the server refuses a segment (a remote server): then no
  // picture is shared any more.
  std::atomic<bool> usable{false};
  std::atomic<bool> attachConfirmed{false};
};

Server& AskServer() {
  static Server server;
  static std::once_flag asked;
  std::call_once(asked, [] {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    xcb_connection_t* c = Connection();
    if (!c) return;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (!shm || !shm->present) return;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || !Has32BitPixels(*setup) ||
        !IsRgb32Visual(*screen))
      return;
    server.connection = c;
    server.gc = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    xcb_create_gc(c, server.gc, screen->root, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    server.usable = true;
  });
  return server;
}

// One picture's memory: attached here and by the server.
struct Segment {
  xcb_connection_t* connection = nullptr;
  xcb_shm_seg_t id = 0;
  uchar* memory = nullptr;
  int width = 0, height = 0;
  ~Segment();
};

// The segments alive now, by the address of their memory: an address is
// not reused while its segment is attached, so a picture whose pixels start
// there draws on it. Process-wide, guarded: the last copy of a picture may
// go on any thread.
struct Segments {
  std::mutex lock;
  std::map<const uchar*, Segment*> byMemory;
};

Segments& LiveSegments() {
  // Never destroyed: a picture may be let go during the program's exit.
  static Segments* const segments = new Segments;
  return *segments;
}

Segment::~Segment() {
  {
    Segments& live = LiveSegments();
    const std::lock_guard<std::mutex> hold(live.lock);
    live.byMemory.erase(memory);
  }
  // The server lets go of it by itself when the connection ends.
  if (id != 0 && Connection() == connection) {
    xcb_shm_detach(connection, id);
    xcb_flush(connection);
  }
  if (memory) shmdt(memory);
}

void ReleaseSegment(void* segment) { delete static_cast<Segment*>(segment); }

// The segment under the picture, found under the lock; the picture keeps it
// alive while the caller holds the picture.
const Segment* SegmentOf(const QImage& picture) {
  if (picture.isNull()) return nullptr;
  Segments& live = LiveSegments();
  const std::lock_guard<std::mutex> hold(live.lock);
  const auto found = live.byMemory.find(picture.constBits());
  if (found == live.byMemory.end()) return nullptr;
  const Segment* segment = found->second;
  const bool same = segment->width == picture.width() && segment->height == picture.height() &&
                    picture.bytesPerLine() == qsizetype(picture.width()) * 4 &&
                    picture.format() == QImage::Format_RGB32;
  return same ? segment : nullptr;
}

}  // namespace

QImage SharedCopy(const QImage& picture) {
  const int width = picture.width(), height = picture.height();
  // X coordinates and sizes are 16-bit.
  if (picture.format() != QImage::Format_RGB32 || width <= 0 || height <= 0 || width > 0x7FFF ||
      height > 0x7FFF)
    return {};
  Server& server = AskServer();
  if (!server.usable || Connection() != server.connection) return {};
  auto segment = std::make_unique<Segment>();
  segment->width = width;
  segment->height = height;
  const qsizetype row = qsizetype(width) * 4;
  const int shmid = shmget(IPC_PRIVATE, size_t(row) * size_t(height), IPC_CREAT | 0600);
  if (shmid < 0) return {};
  void* memory = shmat(shmid, nullptr, 0);
  // Marked for removal at once: freed when both sides have let go (the
  // server may attach a segment marked so).
  shmctl(shmid, IPC_RMID, nullptr);
  if (memory == reinterpret_cast<void*>(-1)) return {};
  segment->memory = static_cast<uchar*>(memory);
  segment->connection = server.connection;
  const xcb_shm_seg_t id = xcb_generate_id(server.connection);
  // The first segment is waited for: a server that refuses it (a remote
  // one) gets no more. Later ones are not, as the server takes requests in
  // order and a refused one only fails its puts.
  if (server.attachConfirmed) {
    xcb_shm_attach(server.connection, id, uint32_t(shmid), 1);
  } else {
    xcb_generic_error_t* error = xcb_request_check(
        server.connection, xcb_shm_attach_checked(server.connection, id, uint32_t(shmid), 1));
    if (error) {
      std::free(error);
      server.usable = false;
      return {};
    }
    server.attachConfirmed = true;
  }
  segment->id = id;
  for (int y = 0; y < height; ++y)
    std::memcpy(segment->memory + y * row, picture.constScanLine(y), size_t(row));
  {
    Segments& live = LiveSegments();
    const std::lock_guard<std::mutex> hold(live.lock);
    live.byMemory[segment->memory] = segment.get();
  }
  uchar* const bits = segment->memory;
  return QImage(bits, width, height, row, QImage::Format_RGB32, ReleaseSegment, segment.release());
}

bool IsSharedPicture(const QImage& picture) { return SegmentOf(picture) != nullptr; }

bool PutSharedPicture(const QImage& picture, const QRegion& parts, unsigned long window, QPoint at) {
  const Segment* segment = SegmentOf(picture);
  xcb_connection_t* c = Connection();
  if (!segment || !c || c != segment->connection || window == 0) return false;
  const Server& server = AskServer();
  std::vector<xcb_void_cookie_t> puts;
  for (const QRect& r : parts) {
    const QRect part = r.intersected(picture.rect());
    if (part.isEmpty()) continue;
    const QPoint to = at + part.topLeft();
    puts.push_back(xcb_shm_put_image_checked(
        c, xcb_drawable_t(window), server.gc, uint16_t(picture.width()), uint16_t(picture.height()),
        uint16_t(part.x()), uint16_t(part.y()), uint16_t(part.width()), uint16_t(part.height()),
        int16_t(to.x()), int16_t(to.y()), kDepth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment->id, 0));
  }
  // The last put's check waits for the server to answer it, which it does
  // after all the puts before; their checks are answered by then.
  bool done = true;
  for (auto put = puts.rbegin(); put != puts.rend(); ++put) {
    if (xcb_generic_error_t* error = xcb_request_check(c, *put)) {
      std::free(error);
      done = false;
    }
  }
  return done;
}

}  // namespace tavlo::platform
