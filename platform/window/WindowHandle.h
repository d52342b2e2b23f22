/* A window as the libraries see it: a small table of functions that the
 * program implements for each window it hands to a library (video panes,
 * preview tiles, windows that the engine posts to). Plain C, so that every
 * library and the program agree on it without sharing any toolkit. */
#ifndef TRAMVUE_WINDOW_HANDLE_H
#define TRAMVUE_WINDOW_HANDLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every function may be called from any thread; the program keeps what they
 * read or write behind its own locks and atomics. */
typedef struct WindowHandle {
    void* context; /* the program's object behind the window */

    /* Queues (message, wParam, lParam) for the window's interface thread.
     * 1 when queued; 0 when the window is gone, and then the sender still
     * owns whatever lParam points to. */
    int (*postMessage)(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);

    /* The client area's current size in pixels (0 x 0 while hidden). */
    void (*clientSize)(void* context, int32_t* width, int32_t* height);

    /* Shows a finished picture: rows of 32-bit pixels, bytes blue, green,
     * red, alpha (opaque), stride in bytes. The callee copies it before it
     * returns and repaints on its own thread. */
    void (*present)(void* context, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
} WindowHandle;

static inline int WindowPostMessage(const WindowHandle* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return window && window->postMessage ? window->postMessage(window->context, message, wParam, lParam) : 0;
}

static inline void WindowClientSize(const WindowHandle* window, int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    if (window && window->clientSize)
        window->clientSize(window->context, width, height);
}

static inline void WindowPresent(const WindowHandle* window, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    if (window && window->present)
        window->present(window->context, pixels, width, height, stride);
}

#ifdef __cplusplus
}
#endif

#endif
