/*
 * Image import plug-ins for Linux.
 *
 * A plug-in is a shared library whose file name ends in ".spi" (any letter
 * case) and that lies in the player's program folder. The player loads every
 * such library with dlopen(RTLD_NOW | RTLD_LOCAL) in the order of their file
 * names and keeps those that export GetPluginInfo, IsSupported and GetPicture
 * with C linkage and answer "00IN" to GetPluginInfo(0). GetPictureInfo and
 * GetPreview are looked up as well; the player does not call them.
 *
 * Everything is plain C; all functions use the platform's default calling
 * convention. Texts are NUL-terminated bytes (CP932 for names and captions).
 *
 * Memory handed from a plug-in to the player (a "memory block") is allocated
 * by the plug-in with the C library's malloc() and released by the player
 * with free(); the plug-in never touches a block after returning it. Blocks
 * the player hands to a plug-in stay the player's and are only valid during
 * the call.
 *
 * Build example:
 *   cc -shared -fPIC -o myformat.spi myformat.c
 */
#ifndef TAVLO_IMAGE_PLUGIN_H
#define TAVLO_IMAGE_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Marks the entry points a plug-in exports (needed when it is built with
 * -fvisibility=hidden). */
#if defined(__GNUC__)
#define SPI_EXPORT __attribute__((visibility("default")))
#else
#define SPI_EXPORT
#endif

/* Results of GetPictureInfo, GetPicture and GetPreview. */
enum {
  SPI_SUCCESS = 0,
  SPI_NOT_IMPLEMENTED = -1,
  SPI_ABORTED = 1,          /* the progress routine asked to stop */
  SPI_UNKNOWN_FORMAT = 2,
  SPI_BROKEN_DATA = 3,
  SPI_NO_MEMORY = 4,
  SPI_MEMORY_ERROR = 5,
  SPI_FILE_READ_ERROR = 6,
  SPI_INTERNAL_ERROR = 8
};

/* Input flag, bits 0..2: where the picture comes from. The player always
 * passes SPI_INPUT_MEMORY. */
enum { SPI_INPUT_FILE = 0, SPI_INPUT_MEMORY = 1 };

/* Size of the picture head handed to IsSupported. */
enum { SPI_HEAD_SIZE = 2048 };

/* A memory block returned by a plug-in: data from malloc(), size in bytes
 * (the player reads no byte at or beyond data + size). */
typedef struct TavloMemory {
  void* data;
  size_t size;
} TavloMemory;

/* Progress routine passed to GetPicture and GetPreview. nNum out of nDenom
 * is done; lData is the value the player gave. A non-zero answer asks the
 * plug-in to stop and return SPI_ABORTED. */
typedef int (*TavloProgressCallback)(int nNum, int nDenom, intptr_t lData);

/* Picture description of GetPictureInfo. */
typedef struct TavloPictureInfo {
  int32_t left, top;        /* position of the picture */
  int32_t width, height;    /* size in pixels */
  int16_t x_density;        /* pixels per unit, horizontally */
  int16_t y_density;        /* pixels per unit, vertically */
  int16_t colorDepth;       /* bits per pixel */
  TavloMemory textInfo;     /* text comments (malloc'd, may be empty) */
} TavloPictureInfo;

/*
 * Copies information number infono into buf (at most buflen bytes including
 * the terminating NUL) and answers the number of bytes written without the
 * NUL, or 0 when infono is unknown.
 *   0: interface version, "00IN" for an import filter
 *   1: the plug-in's name and version
 *   2: file mask of the format, e.g. "*.png;*.jpg" (2n+2 for further masks)
 *   3: format name shown in a file dialog (2n+3 for further formats)
 */
SPI_EXPORT int GetPluginInfo(int infono, char* buf, int buflen);

/*
 * Non-zero when the plug-in can decode the picture. filename is NULL or the
 * picture's file name; data points to the first SPI_HEAD_SIZE bytes of the
 * picture, filled with zero bytes beyond the picture's end.
 */
SPI_EXPORT int IsSupported(const char* filename, const void* data);

/*
 * Describes the picture. With SPI_INPUT_MEMORY, buf holds the whole picture
 * of len bytes; with SPI_INPUT_FILE, buf is a file name and len the offset
 * of the picture in that file.
 */
SPI_EXPORT int GetPictureInfo(const char* buf, long len, unsigned int flag, TavloPictureInfo* lpInfo);

/*
 * Decodes the picture (input as for GetPictureInfo) into a Windows
 * device-independent bitmap. On SPI_SUCCESS:
 *   *pHBInfo holds a BITMAPINFOHEADER (40 bytes, little-endian; a larger
 *            V4/V5 header is accepted too) followed by the colour table
 *            (4 bytes per entry, blue, green, red, 0) or the three bit-field
 *            masks;
 *   *pHBm    holds the pixel rows as that header describes them (rows padded
 *            to 4 bytes; bottom-up for a positive height, top-down for a
 *            negative one; BI_RGB, BI_RLE8, BI_RLE4 or BI_BITFIELDS).
 * Both blocks then belong to the player. On failure both stay empty
 * ({NULL, 0}) and the plug-in has freed whatever it allocated.
 * progressCallback may be NULL; lData is passed back to it unchanged.
 */
SPI_EXPORT int GetPicture(const char* buf, long len, unsigned int flag, TavloMemory* pHBInfo,
               TavloMemory* pHBm, TavloProgressCallback progressCallback, intptr_t lData);

/* A reduced picture for previews, with the contract of GetPicture. */
SPI_EXPORT int GetPreview(const char* buf, long len, unsigned int flag, TavloMemory* pHBInfo,
               TavloMemory* pHBm, TavloProgressCallback progressCallback, intptr_t lData);

/* Entry point types, as the player looks them up. */
typedef int (*TavloGetPluginInfoProc)(int, char*, int);
typedef int (*TavloIsSupportedProc)(const char*, const void*);
typedef int (*TavloGetPictureInfoProc)(const char*, long, unsigned int, TavloPictureInfo*);
typedef int (*TavloGetPictureProc)(const char*, long, unsigned int, TavloMemory*, TavloMemory*,
                                   TavloProgressCallback, intptr_t);

#ifdef __cplusplus
}
#endif

#endif /* TAVLO_IMAGE_PLUGIN_H */
