#include "WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

namespace crundel::host
{
    namespace
    {
        /** Xlib, reached as the framework reaches it: loaded at run time, not linked. */
        struct Xlib
        {
            Xlib()
            {
                if (auto* library = dlopen ("libX11.so.6", RTLD_NOW))
                {
                    openDisplay = reinterpret_cast<decltype (openDisplay)> (dlsym (library, "XOpenDisplay"));
                    getImage = reinterpret_cast<decltype (getImage)> (dlsym (library, "XGetImage"));
                    sync = reinterpret_cast<decltype (sync)> (dlsym (library, "XSync"));
                }

                if (openDisplay != nullptr && getImage != nullptr && sync != nullptr)
                    display = openDisplay (nullptr);
            }

            Display* (*openDisplay) (const char*) = nullptr;
            XImage* (*getImage) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int) = nullptr;
            int (*sync) (Display*, Bool) = nullptr;

            // A connection of our own, open for the rest of the program.
            Display* display = nullptr;
        };

        Xlib& getXlib()
        {
            static Xlib xlib;
            return xlib;
        }

        /** The XTEST extension's fake input, on the same connection. */
        struct XTest
        {
            XTest()
            {
                if (auto* library = dlopen ("libXtst.so.6", RTLD_NOW))
                {
                    fakeMotion = reinterpret_cast<decltype (fakeMotion)> (dlsym (library, "XTestFakeMotionEvent"));
                    fakeButton = reinterpret_cast<decltype (fakeButton)> (dlsym (library, "XTestFakeButtonEvent"));
                }
            }

            bool isAvailable() const noexcept { return fakeMotion != nullptr && fakeButton != nullptr; }

            int (*fakeMotion) (Display*, int, int, int, unsigned long) = nullptr;
            int (*fakeButton) (Display*, unsigned int, Bool, unsigned long) = nullptr;
        };
    } // namespace

    std::vector<std::uint32_t> captureWindowArea (void* nativeWindow, int x, int y, int width, int height)
    {
        auto& xlib = getXlib();

        if (xlib.display == nullptr || nativeWindow == nullptr || width <= 0 || height <= 0)
            return {};

        xlib.sync (xlib.display, False);
        auto* image = xlib.getImage (xlib.display, (Drawable) reinterpret_cast<std::uintptr_t> (nativeWindow),
                                     x, y, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);

        if (image == nullptr)
            return {};

        std::vector<std::uint32_t> pixels;
        pixels.reserve ((size_t) width * (size_t) height);

        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back ((std::uint32_t) (XGetPixel (image, column, row) & 0xffffff));

        XDestroyImage (image);
        return pixels;
    }

    bool clickOnScreen (int x, int y)
    {
        auto& xlib = getXlib();
        static XTest xtest;

        if (xlib.display == nullptr || ! xtest.isAvailable())
            return false;

        constexpr unsigned int leftButton = 1;
        constexpr int defaultScreen = -1;

        xtest.fakeMotion (xlib.display, defaultScreen, x, y, CurrentTime);
        xtest.fakeButton (xlib.display, leftButton, True, CurrentTime);
        xtest.fakeButton (xlib.display, leftButton, False, CurrentTime);

        // Then out of the way, to the screen's far corner, where no test's window lies: a
        // pointer left over a window would hover its controls.
        const auto screen = DefaultScreen (xlib.display);
        xtest.fakeMotion (xlib.display, defaultScreen, DisplayWidth (xlib.display, screen) - 1, DisplayHeight (xlib.display, screen) - 1, CurrentTime);
        xlib.sync (xlib.display, False);
        return true;
    }
} // namespace crundel::host
