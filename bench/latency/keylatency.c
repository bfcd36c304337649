// Keystroke to pixels: presses a key in a window through XTEST and polls the window's
// pixels (MIT-SHM) until they change. Prints each delay in microseconds, one a line.
// Usage: keylatency WINDOW_ID COUNT
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

// CLOCK_MONOTONIC does not jump when the wall clock is set, so differences stay valid.
static double now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// Sends key down and up, then flushes so both leave Xlib's buffer at once and don't wait behind
// the timer.
static void press(Display* d, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: keylatency WINDOW_ID COUNT\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d || !XShmQueryExtension(d)) {
        fprintf(stderr, "keylatency: no X display with MIT-SHM\n");
        return 1;
    }
    // Base 0 accepts both a hex id like 0x3a00007 and a decimal one.
    const Window w = (Window)strtoul(argv[1], NULL, 0);
    const int count = atoi(argv[2]);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return 1;
    XShmSegmentInfo shm;
    // The image covers the window's size at start; a later resize is not followed.
    XImage* img = XShmCreateImage(d, a.visual, a.depth, ZPixmap, NULL, &shm, a.width, a.height);
    const size_t size = (size_t)img->bytes_per_line * img->height;
    shm.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    shm.shmaddr = img->data = shmat(shm.shmid, NULL, 0);
    shm.readOnly = False;
    XShmAttach(d, &shm);
    // Marks the segment for removal; it is freed once every attachment detaches, even if the
    // program dies.
    shmctl(shm.shmid, IPC_RMID, NULL);
    unsigned char* before = malloc(size);
    // Focus and the pointer both go to the window so the fake keys reach it; the 300 ms lets that
    // settle.
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XWarpPointer(d, None, w, 0, 0, 0, 0, a.width / 2, a.height / 2);
    XSync(d, False);
    usleep(300000);
    const KeySym keys[] = {XK_a, XK_b, XK_c, XK_d, XK_e};
    for (int i = 0; i < count; ++i) {
        // Applies at i=39, 79, and so on; the Return and its 200 ms wait happen before the
        // snapshot, outside the timing.
        if (i % 40 == 39) { // a fresh line now and then, unmeasured
            press(d, XK_Return);
            usleep(200000);
        }
        // Snapshot just before the press; any pixel difference after it counts as the echo.
        XShmGetImage(d, w, img, 0, 0, AllPlanes);
        memcpy(before, img->data, size);
        const double start = now_us();
        press(d, keys[i % 5]);
        // Stays -1, and is printed as -1, when nothing changes within one second (1e6 µs).
        double took = -1;
        while (now_us() - start < 1e6) {
            XShmGetImage(d, w, img, 0, 0, AllPlanes);
            if (memcmp(before, img->data, size) != 0) {
                took = now_us() - start;
                break;
            }
        }
        printf("%.0f\n", took);
        fflush(stdout);
        // Waits 60 to 90 ms, since (i%7)*5000 adds 0 to 30000 µs.
        usleep(60000 + (i % 7) * 5000); // typing pace, off any frame rhythm
    }
    XShmDetach(d, &shm);
    shmdt(shm.shmaddr);
    XCloseDisplay(d);
    return 0;
}
