/* Loaded with LD_PRELOAD into a program that draws through xcb: notes the
 * moment its first pixels reach a window on the screen.
 *
 * It wraps the calls that push pixels to the X server (xcb_put_image,
 * xcb_copy_area, xcb_shm_put_image and their checked forms). The first of
 * them whose target is a viewable window (not a pixmap, not a hidden window)
 * writes one line to the file named by VEXO_FIRST_PIXELS_FILE:
 *
 *   <CLOCK_MONOTONIC in ns> <shared objects mapped> <call>
 *
 * and, when VEXO_FIRST_PIXELS_MAPS names a file, the mapped shared objects,
 * one a line. With VEXO_FIRST_PIXELS_EXIT set, the process then flushes the
 * connection and ends (exit status 0), so that both sides of a benchmark end
 * in the same way. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

/* From the MIT-SHM extension's protocol (xcb/shm.h is not always installed). */
typedef uint32_t vexo_shm_seg_t;

static int done;

static int is_viewable_window(xcb_connection_t* c, xcb_drawable_t drawable) {
  xcb_get_window_attributes_cookie_t cookie = xcb_get_window_attributes_unchecked(c, drawable);
  xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(c, cookie, NULL);
  if (!reply) return 0; /* a pixmap */
  int viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
  free(reply);
  return viewable;
}

static int is_shared_object(const char* path) {
  const char* base = strrchr(path, '/');
  base = base ? base + 1 : path;
  const char* so = strstr(base, ".so");
  return so && (so[3] == '\0' || so[3] == '.');
}

/* Counts the distinct shared objects in /proc/self/maps (and lists them). */
static int count_shared_objects(FILE* list) {
  FILE* maps = fopen("/proc/self/maps", "r");
  if (!maps) return -1;
  static char seen[1024][512];
  int count = 0;
  char line[1024];
  while (fgets(line, sizeof line, maps)) {
    char* path = strchr(line, '/');
    if (!path) continue;
    path[strcspn(path, "\n")] = '\0';
    if (!is_shared_object(path)) continue;
    int known = 0;
    for (int i = 0; i < count && !known; ++i) known = strcmp(seen[i], path) == 0;
    if (known || count == 1024) continue;
    snprintf(seen[count++], sizeof seen[0], "%s", path);
    if (list) fprintf(list, "%s\n", path);
  }
  fclose(maps);
  return count;
}

static void note(xcb_connection_t* c, xcb_drawable_t drawable, const char* call) {
  if (__atomic_load_n(&done, __ATOMIC_ACQUIRE) || !is_viewable_window(c, drawable)) return;
  if (__atomic_exchange_n(&done, 1, __ATOMIC_ACQ_REL)) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* mapsFile = getenv("VEXO_FIRST_PIXELS_MAPS");
  FILE* list = mapsFile ? fopen(mapsFile, "w") : NULL;
  int objects = count_shared_objects(list);
  if (list) fclose(list);
  const char* file = getenv("VEXO_FIRST_PIXELS_FILE");
  if (file) {
    FILE* out = fopen(file, "w");
    if (out) {
      fprintf(out, "%lld %d %s\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec, objects,
              call);
      fclose(out);
    }
  }
  if (getenv("VEXO_FIRST_PIXELS_EXIT")) {
    xcb_flush(c);
    _exit(0);
  }
}

/* The wrapped call's own definition: next in the search order, else in the
 * library that the window system's plug-in loaded privately. */
static void* real_entry(const char* name, const char* library) {
  void* entry = dlsym(RTLD_NEXT, name);
  if (!entry) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle) entry = dlsym(handle, name);
  }
  if (!entry) {
    fprintf(stderr, "first_pixels_hook: %s not found\n", name);
    _exit(70);
  }
  return entry;
}

#define REAL_IN(name, library)   \
  static __typeof__(&name) real; \
  if (!real) real = (__typeof__(&name))real_entry(#name, library)
#define REAL(name) REAL_IN(name, "libxcb.so.1")

/* A wrapper calls the real function, then notes the drawable it drew into. */
#define PUT_IMAGE(name)                                                                     \
  xcb_void_cookie_t name(xcb_connection_t* c, uint8_t format, xcb_drawable_t drawable,      \
                         xcb_gcontext_t gc, uint16_t width, uint16_t height, int16_t dst_x, \
                         int16_t dst_y, uint8_t left_pad, uint8_t depth, uint32_t data_len, \
                         const uint8_t* data) {                                             \
    REAL(name);                                                                             \
    xcb_void_cookie_t cookie = real(c, format, drawable, gc, width, height, dst_x, dst_y,   \
                                    left_pad, depth, data_len, data);                       \
    note(c, drawable, #name);                                                               \
    return cookie;                                                                          \
  }

#define COPY_AREA(name)                                                                          \
  xcb_void_cookie_t name(xcb_connection_t* c, xcb_drawable_t src, xcb_drawable_t dst,            \
                         xcb_gcontext_t gc, int16_t src_x, int16_t src_y, int16_t dst_x,         \
                         int16_t dst_y, uint16_t width, uint16_t height) {                       \
    REAL(name);                                                                                  \
    xcb_void_cookie_t cookie = real(c, src, dst, gc, src_x, src_y, dst_x, dst_y, width, height); \
    note(c, dst, #name);                                                                         \
    return cookie;                                                                               \
  }

#define SHM_PUT_IMAGE(name)                                                                      \
  xcb_void_cookie_t name(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,        \
                         uint16_t total_width, uint16_t total_height, uint16_t src_x,            \
                         uint16_t src_y, uint16_t src_width, uint16_t src_height, int16_t dst_x, \
                         int16_t dst_y, uint8_t depth, uint8_t format, uint8_t send_event,       \
                         vexo_shm_seg_t shmseg, uint32_t offset) {                               \
    REAL_IN(name, "libxcb-shm.so.0");                                                            \
    xcb_void_cookie_t cookie =                                                                   \
        real(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height,    \
             dst_x, dst_y, depth, format, send_event, shmseg, offset);                           \
    note(c, drawable, #name);                                                                    \
    return cookie;                                                                               \
  }

/* Declared here: xcb/shm.h is not always installed. */
xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t, uint16_t,
                                    uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, int16_t,
                                    int16_t, uint8_t, uint8_t, uint8_t, vexo_shm_seg_t, uint32_t);
xcb_void_cookie_t xcb_shm_put_image_checked(xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t,
                                            uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                                            uint16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t,
                                            vexo_shm_seg_t, uint32_t);

PUT_IMAGE(xcb_put_image)
PUT_IMAGE(xcb_put_image_checked)
COPY_AREA(xcb_copy_area)
COPY_AREA(xcb_copy_area_checked)
SHM_PUT_IMAGE(xcb_shm_put_image)
SHM_PUT_IMAGE(xcb_shm_put_image_checked)
